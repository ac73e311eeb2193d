; The Windows installer of the station (scripts/package-windows builds it with Debian's makensis):
; the three programs, the Qt and runtime DLLs and Qt plugins they load, Qt's Russian texts, an
; Etiqor.ini to fill in, Start-menu shortcuts and the shared data folder. Defines given by the
; script: VERSION (x.y.z), STAGE (the folder with the files below), OUTFILE.
; A 64-bit installer: the programs are 64-bit, and it runs where no 32-bit layer is installed.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "x64.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Tervix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tervix"
!define MENU_NAME "Тервикс"
; The local Users group by its well-known identifier, which every language of Windows knows.
!define USERS_SID "*S-1-5-32-545"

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

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "Тервикс работает только в 64-разрядной Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Tervix"
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    CreateDirectory "$INSTDIR\platforms"
    CreateDirectory "$INSTDIR\styles"
    !insertmacro ProgramFiles Put
    ; The label texts are the factory's own: an edited Etiqor.ini stays on an upgrade.
    SetOverwrite off
    File "/oname=Etiqor.ini" "${STAGE}\Etiqor.ini"
    SetOverwrite on

    ; The operators of one PC share one journal and settings: the data folder is theirs to change.
    CreateDirectory "$APPDATA\Tervix"
    nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$APPDATA\Tervix" /grant ${USERS_SID}:(OI)(CI)M'
    Pop $0
    ${If} $0 != 0
        DetailPrint "Права группы Пользователи на $APPDATA\Tervix не заданы (icacls: $0)"
    ${EndIf}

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
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tervix.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The data folder (journal, settings, spool) stays: it is the factory's record of its boards.
Section "Uninstall"
    SetShellVarContext all
    !insertmacro ProgramFiles Remove
    Delete "$INSTDIR\Etiqor.ini"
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
