; TervixFolders.exe, which the MSI (msi.py) carries and runs, silent, as SYSTEM, before it copies
; the programs: what the setup program does around copying them and Windows Installer has no table
; for. It checks the program and data folders, finds or makes the operators' group, closes running
; programs, gives both folders their rights and puts the PC's Etiqor.ini in place with its own
; (outside the MSI's files, so that an edited one stays through upgrades and the uninstall). A
; non-zero exit code fails the install, and Windows Installer rolls it back. Defines given by the
; script: VERSION, STAGE (the folder with Etiqor.ini), OUTFILE.
; Usage: TervixFolders.exe /S [/GROUP=NAME|*SID] /D=PROGRAM_FOLDER
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
SilentInstall silent

!include "x64.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

; The MSI's own entry has no name of ours; the group the last install used is kept here instead.
!define GROUP_KEY "Software\Tervix"

Name "Тервикс ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tervix"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Tervix"
VIAddVersionKey /LANG=0 "FileDescription" "Tervix setup: folders and rights"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Tervix developers"

!include "ProgramFiles.nsh"
!include "Prepare.nsh"

Function .onInit
    SetRegView 64
FunctionEnd

Section
    SetShellVarContext all
    Call PrepareFolders
    !insertmacro PutEtiqorIni
    WriteRegStr HKLM "${GROUP_KEY}" "OperatorsGroup" "$GroupName"
SectionEnd
