"""Builds TervixSetup-<version>.msi with Debian's wixl: the files of ProgramFiles.nsh (the setup
program's list) into the program folder, the same Start-menu shortcuts, and TervixFolders.exe
(Folders.nsi), run as SYSTEM before the files are copied, for what Windows Installer has no table
for: the folder checks, the operators' group, closing running programs, the rights, and Etiqor.ini
(which must stay when the product goes, and wixl cannot mark a component permanent).

The UpgradeCode never changes: every version is the same product to Windows, and a higher one
replaces the installed one (a major upgrade). The ProductCode and the component codes are
name-based UUIDs of the version and the file, so a rebuild of one version gives the same MSI codes.

Usage: msi.py VERSION STAGE FOLDERS_EXE OUT.msi, or msi.py --upgrade-code (for the setup program,
which refuses to install beside the MSI)"""
import os
import re
import subprocess
import sys
import tempfile
import uuid
from xml.sax.saxutils import quoteattr

UPGRADE_CODE = "AF9C0CCE-AC9A-494E-8C2C-86EE1C6E6F34"
# The namespace of the name-based codes: changing it changes every ProductCode.
CODES = uuid.UUID("2eee4a63-4d8e-4d82-9b71-f296b9e7e0f2")
HERE = os.path.dirname(os.path.abspath(__file__))
PUBLISHER = "Tervix developers"
# The Russian texts, by table and column. wixl writes a database with no code page, where a
# non-ASCII string comes out empty: the source carries the placeholder, and the text replaces it
# once the database is Windows-1251.
TEXTS = [
    ("Property", "Value", "T_product", "Тервикс — стенд проверки плат"),
    ("Directory", "DefaultDir", "T_menu", "Тервикс"),
    ("Shortcut", "Name", "T_station", "Тервикс — стенд проверки плат"),
    ("Shortcut", "Description", "T_station_what", "Наблюдение за стендом, журнал испытаний, печать этикеток"),
    ("Shortcut", "Name", "T_data", "Журнал и настройки станции"),
    ("Shortcut", "Name", "T_remove", "Удалить Тервикс"),
    ("Feature", "Title", "T_feature", "Тервикс"),
    ("LaunchCondition", "Description", "T_newer", "Установлена более новая версия Тервикс: сначала удалите её."),
    ("LaunchCondition", "Description", "T_nsis",
     "Тервикс установлен программой TervixSetup.exe: удалите его (Параметры, Приложения) и запустите установку MSI снова."),
]


# TervixFolders.exe from the Binary table, deferred (in the install script) and not impersonating
# the user (as SYSTEM), its exit code checked; before the old version goes and the files are copied.
# A group name with spaces comes through in quotes, and an empty /GROUP= means "the remembered one".
FOLDERS_ACTION = ("PrepareFolders", 2 + 0x400 + 0x800, "TervixFolders", '/S /GROUP="[GROUP]" /D=[INSTALLDIR]')


def code(name):
    return str(uuid.uuid5(CODES, name)).upper()


def product_code(version):
    return code("product " + version)


def program_files():
    """The program folder's files, as ProgramFiles.nsh lists them (backslashes for subfolders)."""
    text = open(os.path.join(HERE, "ProgramFiles.nsh"), encoding="utf-8").read()
    files = re.findall(r'!insertmacro \$\{DO\} "([^"]+)"', text)
    if not files:
        raise SystemExit("msi.py: no files in ProgramFiles.nsh")
    return files


def ident(prefix, name):
    return prefix + re.sub(r"[^A-Za-z0-9_.]", "_", name)


def wxs(version, stage):
    a = quoteattr
    by_folder = {}
    for f in program_files():
        folder, _, name = f.rpartition("\\")
        by_folder.setdefault(folder, []).append((f, name))
    refs = []

    def components(folder):
        out = []
        for path, name in by_folder.get(folder, []):
            cid = ident("c_", path)
            refs.append(cid)
            source = "/".join(["stage"] + path.split("\\"))
            if not os.path.isfile(os.path.join(stage, *path.split("\\"))):
                raise SystemExit(f"msi.py: {source} is missing")
            out.append(f'<Component Id={a(cid)} Guid={a(code("file " + path))} Win64="yes">'
                       f'<File Id={a(ident("f_", path))} Name={a(name)} Source={a(source)} KeyPath="yes"/>'
                       '</Component>')
        return "\n".join(out)

    size_kib = sum(os.path.getsize(os.path.join(stage, *f.split("\\"))) for f in program_files()) // 1024
    sub = "\n".join(
        f'<Directory Id={a(ident("d_", folder))} Name={a(folder)}>{components(folder)}</Directory>'
        for folder in sorted(by_folder) if folder)
    refs.append("c_menu")
    return f'''<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
<Product Id={a(product_code(version))} UpgradeCode={a(UPGRADE_CODE)} Name="T_product"
  Version={a(version)} Manufacturer={a(PUBLISHER)} Language="1049" Codepage="1251">
<Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
  Description={a("Тервикс " + version)} Comments={a("Тервикс — стенд проверки плат, " + version)}
  Manufacturer={a(PUBLISHER)} Languages="1049" SummaryCodepage="1251"/>
<Media Id="1" Cabinet="tervix.cab" EmbedCab="yes"/>
<MajorUpgrade DowngradeErrorMessage="T_newer"/>
<Icon Id="tervix.ico" SourceFile="tervix.ico"/>
<Property Id="ARPPRODUCTICON" Value="tervix.ico"/>
<Property Id="ARPNOMODIFY" Value="1"/>
<Property Id="ARPNOREPAIR" Value="1"/>
<Property Id="ARPSIZE" Value={a(str(size_kib))}/>
<CustomAction Id="SetInstallLocation" Property="ARPINSTALLLOCATION" Value="[INSTALLDIR]"/>
<Property Id="NSISSETUP">
  <RegistrySearch Id="nsis_setup" Root="HKLM" Key="Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tervix"
    Name="UninstallString" Type="raw" Win64="yes"/>
</Property>
<Condition Message="T_nsis">Installed OR NOT NSISSETUP</Condition>
<Binary Id="TervixFolders" SourceFile="TervixFolders.exe"/>
<!-- wixl writes a DLL from the Binary table; FOLDERS_ACTION makes it the program it is. -->
<CustomAction Id="PrepareFolders" BinaryKey="TervixFolders" DllEntry="-"
  Execute="deferred" Impersonate="no" Return="check"/>
<InstallExecuteSequence>
  <Custom Action="SetInstallLocation" After="CostFinalize"/>
  <Custom Action="PrepareFolders" After="InstallInitialize">NOT REMOVE~="ALL"</Custom>
</InstallExecuteSequence>
<Directory Id="TARGETDIR" Name="SourceDir">
 <Directory Id="ProgramFiles64Folder">
  <Directory Id="INSTALLDIR" Name="Tervix">
{components("")}
{sub}
  </Directory>
 </Directory>
 <Directory Id="CommonAppDataFolder">
  <Directory Id="DATADIR" Name="Tervix">
  </Directory>
 </Directory>
 <Directory Id="ProgramMenuFolder">
  <Directory Id="MENUDIR" Name="T_menu">
   <Component Id="c_menu" Guid={a(code("menu"))} Win64="yes">
    <Shortcut Id="s_station" Name="T_station" Target="[INSTALLDIR]Tervix.exe" WorkingDirectory="INSTALLDIR"
      Description="T_station_what"/>
    <Shortcut Id="s_data" Name="T_data" Target="[DATADIR]"/>
    <Shortcut Id="s_remove" Name="T_remove" Target="[System64Folder]msiexec.exe" Arguments="/x [ProductCode]"/>
    <RemoveFolder Id="r_menu" On="uninstall"/>
    <RegistryValue Root="HKLM" Key="Software\\Tervix" Name="StartMenu" Type="integer" Value="1" KeyPath="yes"/>
   </Component>
  </Directory>
 </Directory>
</Directory>
<Feature Id="Tervix" Level="1" Title="T_feature">
{"".join(f'<ComponentRef Id={a(r)}/>' for r in refs)}
</Feature>
</Product>
</Wix>
'''


def main():
    if sys.argv[1:] == ["--upgrade-code"]:
        print(UPGRADE_CODE)
        return
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    version, stage, folders_exe, out = sys.argv[1:]
    if not re.fullmatch(r"\d+\.\d+\.\d+", version):
        raise SystemExit(f"msi.py: version {version!r} is not x.y.z")
    out = os.path.abspath(out)
    with tempfile.TemporaryDirectory() as tmp:
        # wixl takes an icon's and a binary's file relative to where it runs.
        os.symlink(os.path.join(HERE, "tervix.ico"), os.path.join(tmp, "tervix.ico"))
        os.symlink(os.path.abspath(folders_exe), os.path.join(tmp, "TervixFolders.exe"))
        os.symlink(os.path.abspath(stage), os.path.join(tmp, "stage"))
        with open(os.path.join(tmp, "Tervix.wxs"), "w", encoding="utf-8") as f:
            f.write(wxs(version, os.path.abspath(stage)))
        subprocess.run(["wixl", "--arch", "x64", "-o", out, "Tervix.wxs"], check=True, cwd=tmp)
        with open(os.path.join(tmp, "_ForceCodepage.idt"), "w", newline="\r\n") as f:
            f.write("\n\n1251\t_ForceCodepage\n")
        queries = [f"UPDATE `{t}` SET `{c}` = '{text}' WHERE `{c}` = '{key}'" for t, c, key, text in TEXTS]
        # wixl has no custom action that runs a program from the Binary table: its row is made one.
        action, kind, _, target = FOLDERS_ACTION
        queries.append(f"UPDATE `CustomAction` SET `Type` = {kind}, `Target` = '{target}' WHERE `Action` = '{action}'")
        # wixl removes the old version before the install script starts; it goes inside it, after
        # TervixFolders.exe closed the running programs, and comes back if the install fails.
        queries.append("UPDATE `InstallExecuteSequence` SET `Sequence` = 1510 WHERE `Action` = 'RemoveExistingProducts'")
        # Apps and Features' install location, set once the folder is known (wixl puts the action at
        # the end, and gives it the no-impersonate bit that only a deferred action may carry).
        queries.append("UPDATE `InstallExecuteSequence` SET `Sequence` = 1001 WHERE `Action` = 'SetInstallLocation'")
        queries.append("UPDATE `CustomAction` SET `Type` = 51 WHERE `Action` = 'SetInstallLocation'")
        command = ["msibuild", out, "-i", os.path.join(tmp, "_ForceCodepage.idt")]
        for q in queries:
            command += ["-q", q]
        subprocess.run(command, check=True)
        for t, _, key, text in TEXTS:
            rows = subprocess.run(["msiinfo", "export", out, t], check=True, capture_output=True, text=True).stdout
            if key in rows or text not in rows:
                raise SystemExit(f"msi.py: {key} in {t} was not replaced")


if __name__ == "__main__":
    main()
