; The rights of the program folder, the data folder and the PC's Etiqor.ini, and the checks that come
; before them: an administrator's install must never change the rights of a folder that an ordinary
; user put in its way (a junction, or a folder of their own at that path).
;
; The functions use $R0-$R9 as scratch and pass their results in the variables below.

Var Refusal       ; why a folder cannot be used, empty when it can
Var InstallerSid  ; the account running this install, as a string SID
Var OperatorsSid  ; the operators' group, as a string SID, empty when not found
Var GroupName     ; the operators' group as named at install
Var RightsPath    ; SetRights: the file or folder
Var RightsSddl    ; SetRights: its owner and protected access list, in SDDL
Var RightsError   ; SetRights: 0, else the Windows error

; A string SID out of the SID at address $R0, into $R1 (empty on failure).
Function SidToString
    StrCpy $R1 ""
    System::Call 'advapi32::ConvertSidToStringSidW(p R0, *p .R2) i .R3'
    ${If} $R3 <> 0
        System::Call '*$R2(&w256 .R1)'
        System::Call 'kernel32::LocalFree(p R2)'
    ${EndIf}
FunctionEnd

Function FindInstallerSid
    StrCpy $InstallerSid ""
    System::Call 'kernel32::GetCurrentProcess() p .R4'
    ; TOKEN_QUERY, then TokenUser: a TOKEN_USER starts with the user's SID pointer.
    System::Call 'advapi32::OpenProcessToken(p R4, i 8, *p .R5) i .R3'
    ${If} $R3 <> 0
        System::Alloc 512
        Pop $R6
        System::Call 'advapi32::GetTokenInformation(p R5, i 1, p R6, i 512, *i .R7) i .R3'
        ${If} $R3 <> 0
            System::Call '*$R6(p .R0)'
            Call SidToString
            StrCpy $InstallerSid $R1
        ${EndIf}
        System::Free $R6
        System::Call 'kernel32::CloseHandle(p R5)'
    ${EndIf}
FunctionEnd

; $Refusal for the path in $R8: a reparse point (junction, symbolic link), or a folder owned by
; anyone but Administrators, SYSTEM, TrustedInstaller or the administrator running this install
; (a folder an ordinary user made there first). A path that does not exist yet passes.
Function CheckOwnFolder
    StrCpy $Refusal ""
    System::Call 'kernel32::GetFileAttributesW(w R8) i .R0'
    ${If} $R0 = -1
        Return
    ${EndIf}
    IntOp $R1 $R0 & 0x400
    ${If} $R1 <> 0
        StrCpy $Refusal "$R8 — ссылка на другое место (точка повторной обработки, например соединение), а не папка"
        Return
    ${EndIf}
    IntOp $R1 $R0 & 0x10
    ${If} $R1 = 0
        StrCpy $Refusal "$R8 — файл, а не папка"
        Return
    ${EndIf}
    ; SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION
    System::Call 'advapi32::GetNamedSecurityInfoW(w R8, i 1, i 1, *p .R0, p 0, p 0, p 0, *p .R9) i .R3'
    ${If} $R3 <> 0
        StrCpy $Refusal "владелец папки $R8 не определён (ошибка Windows $R3)"
        Return
    ${EndIf}
    Call SidToString
    System::Call 'kernel32::LocalFree(p R9)'
    ${If} $R1 == "${ADMINS_SID}"
    ${OrIf} $R1 == "${SYSTEM_SID}"
    ${OrIf} $R1 == "${TRUSTED_INSTALLER_SID}"
        Return
    ${EndIf}
    ${If} $R1 != ""
    ${AndIf} $R1 == $InstallerSid
        Return
    ${EndIf}
    StrCpy $Refusal "владелец папки $R8 — не администраторы ($R1)"
FunctionEnd

; $R7: the number of names of the file $R8 (1 for a file of its own; 0 when it cannot be read).
Function CountHardLinks
    StrCpy $R7 0
    ; FILE_READ_ATTRIBUTES, any sharing, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT
    System::Call 'kernel32::CreateFileW(w R8, i 0x80, i 7, p 0, i 3, i 0x00200000, p 0) p .R4'
    ${If} $R4 = -1
        Return
    ${EndIf}
    ; BY_HANDLE_FILE_INFORMATION: nNumberOfLinks after the attributes, three times, serial and size.
    System::Call '*(&i40, i 0) p .R5'
    System::Call 'kernel32::GetFileInformationByHandle(p R4, p R5) i .R3'
    ${If} $R3 <> 0
        System::Call '*$R5(&i40, i .R7)'
    ${Else}
        StrCpy $R7 0
    ${EndIf}
    System::Free $R5
    System::Call 'kernel32::CloseHandle(p R4)'
FunctionEnd

; Push FOLDER; Call FindLinksIn: $Refusal names the first reparse point or hard-linked file anywhere
; under FOLDER. Either, left inside the data folder, would carry its new rights to a file elsewhere.
Function FindLinksIn
    Exch $0
    Push $1
    Push $2
    Push $3
    FindFirst $1 $2 "$0\*"
    loop:
        StrCmp $2 "" done
        StrCmp $Refusal "" 0 done
        StrCmp $2 "." next
        StrCmp $2 ".." next
        System::Call 'kernel32::GetFileAttributesW(w "$0\$2") i .r3'
        IntOp $3 $3 & 0x410
        IntCmp $3 0x10 folder
        IntCmp $3 0 file
        StrCpy $Refusal "$0\$2 — ссылка на другое место (точка повторной обработки), а не файл или папка"
        Goto next
    file:
        StrCpy $R8 "$0\$2"
        Call CountHardLinks
        IntCmp $R7 1 next
        StrCpy $Refusal "$0\$2 — файл с несколькими именами (жёсткая ссылка) или недоступный файл"
        Goto next
    folder:
        Push "$0\$2"
        Call FindLinksIn
    next:
        FindNext $1 $2
        Goto loop
    done:
    FindClose $1
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; $OperatorsSid for the group named in $R8: "*S-1-..." is taken as a SID, anything else is looked up
; as an account name (the installer's own group is made first when the PC has none yet).
Function FindOperatorsGroup
    StrCpy $OperatorsSid ""
    StrCpy $R0 $R8 1
    ${If} $R0 == "*"
        StrCpy $R1 $R8 "" 1
        System::Call 'advapi32::ConvertStringSidToSidW(w R1, *p .R0) i .R3'
        ${If} $R3 <> 0
            Call SidToString
            StrCpy $OperatorsSid $R1
            System::Call 'kernel32::LocalFree(p R0)'
        ${EndIf}
        Return
    ${EndIf}
    ${If} $R8 == "${OPERATORS_GROUP}"
        ; Fails harmlessly when the group is there already.
        nsExec::ExecToLog '"$SYSDIR\net.exe" localgroup "${OPERATORS_GROUP}" /add /comment:"Операторы стенда: журнал, настройки и очередь станции Тервикс"'
        Pop $R0
    ${EndIf}
    System::Alloc 256
    Pop $R0
    System::Call 'advapi32::LookupAccountNameW(p 0, w R8, p R0, *i 256, w .R4, *i ${NSIS_MAX_STRLEN}, *i .R5) i .R3'
    ; SidTypeGroup, SidTypeAlias (a local group), SidTypeWellKnownGroup: a group, never one user.
    ${If} $R3 <> 0
        ${If} $R5 = 2
        ${OrIf} $R5 = 4
        ${OrIf} $R5 = 5
            Call SidToString
            StrCpy $OperatorsSid $R1
        ${EndIf}
    ${EndIf}
    System::Free $R0
FunctionEnd

; Gives $RightsPath the owner and the protected access list of $RightsSddl, replacing everything it
; had (inheritance off). Inheriting files and folders under it take the new list.
Function SetRights
    System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "$RightsSddl", i 1, *p .R0, p 0) i .R3 ?e'
    Pop $RightsError
    ${If} $R3 = 0
        Return
    ${EndIf}
    System::Call 'advapi32::GetSecurityDescriptorOwner(p R0, *p .R1, *i .R2) i .R3'
    System::Call 'advapi32::GetSecurityDescriptorDacl(p R0, *i .R2, *p .R4, *i .R5) i .R3'
    ; SE_FILE_OBJECT; OWNER, DACL and PROTECTED_DACL_SECURITY_INFORMATION
    System::Call 'advapi32::SetNamedSecurityInfoW(w "$RightsPath", i 1, i 0x80000005, p R1, p 0, p R4, p 0) i .R3'
    StrCpy $RightsError $R3
    System::Call 'kernel32::LocalFree(p R0)'
FunctionEnd
