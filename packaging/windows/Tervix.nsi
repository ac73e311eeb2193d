; The Windows installer of the station (scripts/package-windows builds it with Debian's makensis):
; the three programs, the Qt and runtime DLLs and Qt plugins they load, Qt's Russian texts, an
; Etiqor.ini to fill in, Start-menu shortcuts and the shared data folder. Defines given by the
; script: VERSION (x.y.z), STAGE (the folder with the files below), OUTFILE.
; /GROUP=NAME (or /GROUP=*SID) names an existing local or domain group for the operators instead of
; the local group the installer creates.
; A 64-bit installer: the programs are 64-bit, and it runs where no 32-bit layer is installed.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "x64.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Tervix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tervix"
!define MENU_NAME "Тервикс"
!define OPERATORS_GROUP "Операторы Тервикс"
; Well-known identifiers, the same in every language of Windows.
!define ADMINS_SID "S-1-5-32-544"
!define SYSTEM_SID "S-1-5-18"
!define TRUSTED_INSTALLER_SID "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
; Exit codes of a silent install that did nothing: the folder rights could not be made safe, or the
; programs to replace stayed in use.
!define EXIT_UNSAFE_FOLDER 3
!define EXIT_IN_USE 4

Name "Тервикс ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tervix"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Tervix"
VIAddVersionKey /LANG=0 "FileDescription" "Tervix setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Tervix developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; What goes into the program folder; the uninstaller removes exactly these.
!macro ProgramFiles DO
    !insertmacro ${DO} "Tervix.exe"
    !insertmacro ${DO} "EtiqorR.exe"
    !insertmacro ${DO} "tervixctl.exe"
    !insertmacro ${DO} "Qt6Core.dll"
    !insertmacro ${DO} "Qt6Gui.dll"
    !insertmacro ${DO} "Qt6Widgets.dll"
    !insertmacro ${DO} "Qt6PrintSupport.dll"
    !insertmacro ${DO} "libstdc++-6.dll"
    !insertmacro ${DO} "libgcc_s_seh-1.dll"
    !insertmacro ${DO} "libwinpthread-1.dll"
    !insertmacro ${DO} "libzint.dll"
    !insertmacro ${DO} "libxlsxwriter.dll"
    !insertmacro ${DO} "zlib1.dll"
    !insertmacro ${DO} "libpq.dll"
    !insertmacro ${DO} "libcrypto-3-x64.dll"
    !insertmacro ${DO} "libssl-3-x64.dll"
    !insertmacro ${DO} "OpenSSL-LICENSE.txt"
    !insertmacro ${DO} "qtbase_ru.qm"
    !insertmacro ${DO} "chart.min.js"
    !insertmacro ${DO} "chart.min.js.copyright.txt"
    !insertmacro ${DO} "platforms\qwindows.dll"
    !insertmacro ${DO} "styles\qwindowsvistastyle.dll"
!macroend
!macro Put FILE
    File "/oname=${FILE}" "${STAGE}\${FILE}"
!macroend
!macro Remove FILE
    Delete "$INSTDIR\${FILE}"
!macroend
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

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "Тервикс работает только в 64-разрядной Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
FunctionEnd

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
        ReadRegStr $R8 HKLM "${UNINSTALL_KEY}" "OperatorsGroup"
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

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Tervix"
    SetShellVarContext all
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

    SetOutPath "$INSTDIR"
    CreateDirectory "$INSTDIR\platforms"
    CreateDirectory "$INSTDIR\styles"
    !insertmacro ProgramFiles Put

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
    SetOutPath "$INSTDIR"

    CreateDirectory "$SMPROGRAMS\${MENU_NAME}"
    CreateShortcut "$SMPROGRAMS\${MENU_NAME}\Тервикс — стенд проверки плат.lnk" "$INSTDIR\Tervix.exe" "" \
        "$INSTDIR\Tervix.exe" 0 SW_SHOWNORMAL "" "Наблюдение за стендом, журнал испытаний, печать этикеток"
    CreateShortcut "$SMPROGRAMS\${MENU_NAME}\Журнал и настройки станции.lnk" "$APPDATA\Tervix"
    CreateShortcut "$SMPROGRAMS\${MENU_NAME}\Удалить Тервикс.lnk" "$INSTDIR\Uninstall.exe"

    WriteUninstaller "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Тервикс — стенд проверки плат"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tervix developers"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "OperatorsGroup" "$GroupName"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tervix.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The data folder (journal, settings, spool, Etiqor.ini) stays: it is the factory's record of its
; boards. An Etiqor.ini an earlier version left in the program folder stays too, and so does the
; folder then.
Section "Uninstall"
    SetShellVarContext all
    !insertmacro ProgramFiles Remove
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR\platforms"
    RMDir "$INSTDIR\styles"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${MENU_NAME}\Тервикс — стенд проверки плат.lnk"
    Delete "$SMPROGRAMS\${MENU_NAME}\Журнал и настройки станции.lnk"
    Delete "$SMPROGRAMS\${MENU_NAME}\Удалить Тервикс.lnk"
    RMDir "$SMPROGRAMS\${MENU_NAME}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
