; What both installers do before and after copying the programs, and the checks that come first:
; the setup program calls it from its section, and the MSI runs it as TervixFolders.exe
; (Folders.nsi), which has no files of its own. Expects SetShellVarContext all and $INSTDIR.

!define OPERATORS_GROUP "Операторы Тервикс"
; Well-known identifiers, the same in every language of Windows.
!define ADMINS_SID "S-1-5-32-544"
!define SYSTEM_SID "S-1-5-18"
!define TRUSTED_INSTALLER_SID "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
; Exit codes of a silent install that did nothing: the folder rights could not be made safe, or the
; programs to replace stayed in use.
!define EXIT_UNSAFE_FOLDER 3
!define EXIT_IN_USE 4

; $Busy: the first of the installed files that a running program holds (Windows does not let a
; running program's files be written), empty when none.
!macro InUse FILE
    ${If} $Busy == ""
    ${AndIf} ${FileExists} "$INSTDIR\${FILE}"
        ClearErrors
        FileOpen $R0 "$INSTDIR\${FILE}" a
        ${If} ${Errors}
            StrCpy $Busy "${FILE}"
        ${Else}
            FileClose $R0
        ${EndIf}
    ${EndIf}
!macroend
Var Busy

!include "FolderRights.nsh"

; $R9 in UTF-8 on the standard error the installer was given, if any: a deployment tool that runs
; it silently and keeps its output sees why it stopped, not just the exit code.
Function SayOnStandardError
    System::Call 'kernel32::GetStdHandle(i -12) p .R0'
    ${If} $R0 = 0
    ${OrIf} $R0 = -1
        Return
    ${EndIf}
    StrCpy $R9 "TervixSetup: $R9$\r$\n"
    System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w R9, i -1, p 0, i 0, p 0, p 0) i .R1'
    ${If} $R1 <= 1
        Return
    ${EndIf}
    System::Alloc $R1
    Pop $R2
    System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w R9, i -1, p R2, i R1, p 0, p 0) i .R1'
    IntOp $R1 $R1 - 1
    System::Call 'kernel32::WriteFile(p R0, p R2, i R1, *i .R3, p 0) i .R4'
    System::Free $R2
FunctionEnd

; Stops the install before anything changed: a silent one exits with CODE.
!macro StopInstall CODE TEXT
    StrCpy $R9 "${TEXT}"
    Call SayOnStandardError
    MessageBox MB_ICONSTOP "${TEXT}" /SD IDOK
    SetErrorLevel ${CODE}
    Quit
!macroend

Function RefuseUnsafeFolder
    ${If} $Refusal != ""
        !insertmacro StopInstall ${EXIT_UNSAFE_FOLDER} "Установка остановлена: $Refusal.$\r$\nПапку создал не администратор, и её права менять нельзя: проверьте её и удалите или переименуйте, затем запустите установку снова."
    ${EndIf}
FunctionEnd

; $R8: the operators' group: /GROUP= on the command line, else the one an earlier install used, else
; the installer's own.
Function OperatorsGroupName
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/GROUP=" $R8
    ${If} ${Errors}
    ${OrIf} $R8 == ""
        ReadRegStr $R8 HKLM "${GROUP_KEY}" "OperatorsGroup"
    ${EndIf}
    ${If} $R8 == ""
        StrCpy $R8 "${OPERATORS_GROUP}"
    ${EndIf}
FunctionEnd

; Gives the folder or file in $RightsPath the access list $RightsSddl, or stops the install.
Function SetRightsOrStop
    Call SetRights
    ${If} $RightsError <> 0
        !insertmacro StopInstall ${EXIT_UNSAFE_FOLDER} "Установка остановлена: права на $RightsPath не заданы (ошибка Windows $RightsError)."
    ${EndIf}
FunctionEnd

Function FindBusyFile
    StrCpy $Busy ""
    !insertmacro ProgramFiles InUse
FunctionEnd

; A running station holds its files, and File would leave the old ones in place without a word.
; It is asked to close as Windows asks a program to end (taskkill without /F sends its windows
; WM_CLOSE): it saves its settings and its journal on the way out. A station that will not close
; (records it cannot store yet, one run by another user logged on to the PC) or a tervixctl at work
; stops the install.
Function CloseRunningPrograms
    Call FindBusyFile
    ${If} $Busy == ""
        Return
    ${EndIf}
    DetailPrint "$Busy занят: работающие Тервикс и программа этикеток закрываются"
    nsExec::ExecToLog '"$SYSDIR\taskkill.exe" /IM Tervix.exe /IM EtiqorR.exe'
    Pop $R1
    StrCpy $R1 0
    ${Do}
        Sleep 500
        Call FindBusyFile
        ${If} $Busy == ""
            Return
        ${EndIf}
        IntOp $R1 $R1 + 1
    ${LoopUntil} $R1 >= 40
    !insertmacro StopInstall ${EXIT_IN_USE} "Установка остановлена: $INSTDIR\$Busy занят работающей программой, и она не закрылась.$\r$\nЗакройте Тервикс (и tervixctl, если он работает) и запустите установку снова."
FunctionEnd

; The program folder and the data folder checked, the operators' group found (or made), running
; programs closed and both folders given their rights; it stops the install where that fails.
Function PrepareFolders
    ; Nothing changes before the folders are known to be the administrators' own.
    Call FindInstallerSid
    StrCpy $R8 "$INSTDIR"
    Call CheckOwnFolder
    Call RefuseUnsafeFolder
    StrCpy $R8 "$APPDATA\Tervix"
    Call CheckOwnFolder
    Call RefuseUnsafeFolder
    ${If} ${FileExists} "$APPDATA\Tervix\*.*"
        Push "$APPDATA\Tervix"
        Call FindLinksIn
        Call RefuseUnsafeFolder
    ${EndIf}
    Call OperatorsGroupName
    StrCpy $GroupName $R8
    Call FindOperatorsGroup
    ${If} $OperatorsSid == ""
        !insertmacro StopInstall ${EXIT_UNSAFE_FOLDER} "Установка остановлена: группа операторов «$GroupName» не найдена и не создана.$\r$\nУкажите существующую группу: TervixSetup.exe /GROUP=имя."
    ${EndIf}

    Call CloseRunningPrograms

    ; The program folder: administrators change it, everyone else reads and runs it. Outside Program
    ; Files it would otherwise inherit what its parent gives (C:\ gives Authenticated Users Modify).
    CreateDirectory "$INSTDIR"
    StrCpy $R8 "$INSTDIR"
    Call CheckOwnFolder
    Call RefuseUnsafeFolder
    StrCpy $RightsPath "$INSTDIR"
    StrCpy $RightsSddl "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
    Call SetRightsOrStop

    ; The data folder (journal, settings, spool): administrators and SYSTEM full control, the
    ; operators' group Modify, nobody else; nothing inherited from ProgramData.
    CreateDirectory "$APPDATA\Tervix"
    StrCpy $R8 "$APPDATA\Tervix"
    Call CheckOwnFolder
    Call RefuseUnsafeFolder
    StrCpy $RightsPath "$APPDATA\Tervix"
    StrCpy $RightsSddl "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;$OperatorsSid)"
    Call SetRightsOrStop
    DetailPrint "Права на $APPDATA\Tervix: администраторы и SYSTEM — полный доступ, группа «$GroupName» ($OperatorsSid) — изменение"
FunctionEnd

!macro PutEtiqorIni
    ; The label texts are the factory's own: EtiqorR finds them beside itself, else in the data
    ; folder, where they live now, readable by every user and changed by administrators only. An
    ; edited Etiqor.ini stays on an upgrade and on an uninstall; one an earlier version kept in the
    ; program folder moves there.
    ${If} ${FileExists} "$INSTDIR\Etiqor.ini"
    ${AndIfNot} ${FileExists} "$APPDATA\Tervix\Etiqor.ini"
        Rename "$INSTDIR\Etiqor.ini" "$APPDATA\Tervix\Etiqor.ini"
    ${EndIf}
    SetOutPath "$APPDATA\Tervix"
    SetOverwrite off
    File "/oname=Etiqor.ini" "${STAGE}\Etiqor.ini"
    SetOverwrite on
    StrCpy $RightsPath "$APPDATA\Tervix\Etiqor.ini"
    StrCpy $RightsSddl "O:BAD:PAI(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)"
    Call SetRightsOrStop
!macroend
