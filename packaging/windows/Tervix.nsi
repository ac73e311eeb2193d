; The Windows installer of the station (scripts/package-windows builds it with Debian's makensis):
; the three programs, the Qt and runtime DLLs and Qt plugins they load, Qt's Russian texts, an
; Etiqor.ini to fill in, Start-menu shortcuts and the shared data folder. Defines given by the
; script: VERSION (x.y.z), STAGE (the folder with the files below), OUTFILE, MSI_UPGRADE_CODE (the
; MSI's, which it refuses to install beside).
; /GROUP=NAME (or /GROUP=*SID) names an existing local or domain group for the operators instead of
; the local group the installer creates.
; A 64-bit installer: the programs are 64-bit, and it runs where no 32-bit layer is installed.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "x64.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "MUI2.nsh"

!define PRODUCT "Tervix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tervix"
!define MENU_NAME "Тервикс"
; Where an upgrade finds the operators' group the last install used.
!define GROUP_KEY "${UNINSTALL_KEY}"

Name "Тервикс ${VERSION}"
BrandingText "Тервикс ${VERSION}"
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

; The pages, the uninstaller's too, in Russian: the stand PCs' operators and administrators read it.
!define MUI_ICON "tervix.ico"
!define MUI_UNICON "tervix.ico"
!define MUI_ABORTWARNING
; The progress pages stay until Далее, with what was done and where.
!define MUI_FINISHPAGE_NOAUTOCLOSE
!define MUI_UNFINISHPAGE_NOAUTOCLOSE
!define MUI_WELCOMEPAGE_TEXT "Программа установит Тервикс ${VERSION} — программу оператора стенда проверки плат: станцию, программу этикеток и tervixctl.$\r$\n$\r$\nРаботающие Тервикс и программа этикеток будут закрыты; журнал, настройки и Etiqor.ini в папке данных сохранятся.$\r$\n$\r$\nНажмите «Далее», чтобы продолжить."
!define MUI_FINISHPAGE_TEXT "Тервикс ${VERSION} установлен.$\r$\n$\r$\nСтанция запускается из меню «Пуск», папка «${MENU_NAME}». Операторы должны входить в группу операторов станции.$\r$\n$\r$\nНажмите «Готово», чтобы закрыть программу установки."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "License.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_WELCOME
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "Russian"

!include "ProgramFiles.nsh"
!macro Put FILE
    File "/oname=${FILE}" "${STAGE}\${FILE}"
!macroend
!macro Remove FILE
    Delete "$INSTDIR\${FILE}"
!macroend

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "Тервикс работает только в 64-разрядной Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    Call RefuseOverMsi
FunctionEnd

!include "Prepare.nsh"

; The MSI and this installer would each own the same files, and either uninstall would take them
; from the other: the MSI's install is removed first (the data folder stays for this one).
!define EXIT_MSI_INSTALLED 5
Function RefuseOverMsi
    System::Call 'msi::MsiEnumRelatedProductsW(w "{${MSI_UPGRADE_CODE}}", i 0, i 0, w .R1) i .R0'
    ${If} $R0 = 0
        !insertmacro StopInstall ${EXIT_MSI_INSTALLED} "Установка остановлена: Тервикс установлен пакетом MSI ($R1).$\r$\nУдалите его (Параметры, Приложения, или msiexec /x $R1) и запустите установку снова."
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Tervix"
    SetShellVarContext all
    Call PrepareFolders

    SetOutPath "$INSTDIR"
    CreateDirectory "$INSTDIR\platforms"
    CreateDirectory "$INSTDIR\styles"
    !insertmacro ProgramFiles Put

    !insertmacro PutEtiqorIni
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
    ; Apps and Features shows the size from this, in KiB.
    ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $R0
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
