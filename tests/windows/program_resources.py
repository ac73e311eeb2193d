"""Checks the Windows resources of the station's programs: the version resource (the project's
version in the fixed part and in FileVersion and ProductVersion, ProductName "Тервикс",
CompanyName, FileDescription), an icon, and the application manifest (asInvoker, Windows 10 and 11,
PerMonitorV2). Reads the PE files itself.
Usage: program_resources.py VERSION PROGRAM.exe..."""
import re
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


def resources(path):
    """{type id: [bytes of each resource of that type]}"""
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    root_rva, root_size = struct.unpack_from("<II", data, directories + 2 * 8)
    table = [struct.unpack_from("<8sIIII", data, optional + optional_size + 40 * i) for i in range(sections)]

    def offset(rva):
        for _, size, address, raw_size, raw in table:
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} in no section")

    if root_size == 0:
        return {}
    root = offset(root_rva)

    def entries(at):
        named, ids = struct.unpack_from("<HH", data, at + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, at + 16 + 8 * i)
            yield name, target

    found = {}
    for kind, to_names in entries(root):
        for _, to_languages in entries(root + (to_names & 0x7FFFFFFF)):
            for _, to_data in entries(root + (to_languages & 0x7FFFFFFF)):
                rva, size = struct.unpack_from("<II", data, root + to_data)
                found.setdefault(kind, []).append(data[offset(rva):offset(rva) + size])
    return found


def version_strings(block):
    text = block.decode("utf-16-le", "replace")
    return dict(re.findall(r"([A-Za-z]+)\x00+([^\x00]+)\x00", text))


def check(path, version):
    problems = []
    found = resources(path)
    wanted = tuple(int(part) for part in version.split(".")) + (0,)
    blocks = found.get(RT_VERSION, [])
    if len(blocks) != 1:
        problems.append(f"{len(blocks)} version resources, not one")
    else:
        block = blocks[0]
        fixed = block.find(struct.pack("<I", 0xFEEF04BD))
        if fixed < 0:
            problems.append("no fixed version part")
        else:
            file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", block, fixed + 8)
            for what, ms, ls in (("file", file_ms, file_ls), ("product", product_ms, product_ls)):
                got = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
                if got != wanted:
                    problems.append(f"fixed {what} version {got}, not {wanted}")
        strings = version_strings(block)
        expected = {"FileVersion": version, "ProductVersion": version, "ProductName": "Тервикс"}
        for key, value in expected.items():
            if strings.get(key) != value:
                problems.append(f"{key} is {strings.get(key)!r}, not {value!r}")
        for key in ("CompanyName", "FileDescription"):
            if not strings.get(key, "").strip():
                problems.append(f"no {key}")
    if not found.get(RT_ICON) or not found.get(RT_GROUP_ICON):
        problems.append("no icon")
    manifests = found.get(RT_MANIFEST, [])
    if len(manifests) != 1:
        problems.append(f"{len(manifests)} manifests, not one")
    else:
        manifest = manifests[0].decode("utf-8")
        for needle in ('level="asInvoker"', WINDOWS_10, ">PerMonitorV2<"):
            if needle not in manifest:
                problems.append(f"the manifest lacks {needle}")
    return problems


def main():
    version, programs = sys.argv[1], sys.argv[2:]
    failed = False
    for path in programs:
        problems = check(path, version)
        for problem in problems:
            print(f"program_resources: {path}: {problem}", file=sys.stderr)
        failed = failed or bool(problems)
    if failed:
        sys.exit(1)
    print(f"program_resources: {len(programs)} programs carry version {version}, the icon and the manifest")


main()
