// The rights the station requires of the service password's file and folders, on descriptors made
// from Windows' own text form: wine keeps no access lists on its files, so the rule is tested here.

#include "core/AdminFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <string>

namespace {

struct RightsCase {
    const char* name;
    const wchar_t* sddl;
    bool fileOrItsFolder; // only the administrator may change it where the file is
    bool folderAbove;     // nor further up
};

// What --set-service-password gives its folder and file.
constexpr wchar_t OwnFolder[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";
constexpr wchar_t OwnFile[] = L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)";

TEST(AdminRights, OnlyTheAdministratorMayChangeTheFileAndItsFolder) {
    const RightsCase cases[] = {
        {"the folder the command makes", OwnFolder, true, true},
        {"the file the command makes", OwnFile, true, true},
        {"owned by the system", L"O:SYD:(A;;FA;;;SY)(A;;FR;;;BU)", true, true},
        {"owned by the installer service",
         L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:(A;;FA;;;SY)", true, true},
        {"owned by a user", L"O:S-1-5-21-1-2-3-1001D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)", false, false},
        {"owned by the users", L"O:BUD:P(A;;FA;;;BA)", false, false},
        {"an empty access list", L"O:BAD:P", true, true},
        {"users write", L"O:BAD:P(A;;FA;;;BA)(A;;FRFW;;;BU)", false, true},
        // The data folder as the installer leaves it: its users change what is in it.
        {"users modify", L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)", false, true},
        // C:\ProgramData: everyone may make folders and files in it.
        {"users add", L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;GRGX;;;BU)(A;CI;0x116;;;BU)", false, true},
        {"users delete what is in it", L"O:BAD:P(A;;FA;;;BA)(A;;0x40;;;BU)", false, false},
        {"users delete it", L"O:BAD:P(A;;FA;;;BA)(A;;SD;;;BU)", false, true},
        {"everyone re-permits it", L"O:BAD:P(A;;FA;;;BA)(A;;WD;;;WD)", false, false},
        {"everyone takes it over", L"O:BAD:P(A;;FA;;;BA)(A;;WO;;;WD)", false, false},
        {"authenticated users may all", L"O:BAD:P(A;;FA;;;BA)(A;;GA;;;AU)", false, false},
        {"users full control", L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;BU)", false, false},
        // Entries that only pass to new children, and denials, leave the object itself alone.
        {"creator owner for new children", L"O:BAD:P(A;;FA;;;BA)(A;OICIIO;GA;;;CO)", true, true},
        {"a denial", L"O:BAD:P(A;;FA;;;BA)(D;;FA;;;BU)", true, true},
    };
    for (const RightsCase& c : cases) {
        SCOPED_TRACE(c.name);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(
            ::ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1, &descriptor, nullptr))
            << ::GetLastError();
        const std::string here = OthersMayChange(descriptor, TAdminObject::FileOrItsFolder);
        const std::string above = OthersMayChange(descriptor, TAdminObject::FolderAbove);
        ::LocalFree(descriptor);
        EXPECT_EQ(here.empty(), c.fileOrItsFolder) << here;
        EXPECT_EQ(above.empty(), c.folderAbove) << above;
    }
}

// A descriptor with no access list at all lets everyone do everything. Made by hand: wine reads
// "D:NO_ACCESS_CONTROL" as an empty list instead.
TEST(AdminRights, NoAccessListLetsEveryoneChangeIt) {
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
    ASSERT_TRUE(::SetSecurityDescriptorOwner(&descriptor, administrators, FALSE));
    ASSERT_TRUE(::SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
    EXPECT_NE(OthersMayChange(&descriptor, TAdminObject::FileOrItsFolder), "");
    EXPECT_NE(OthersMayChange(&descriptor, TAdminObject::FolderAbove), "");
}

} // namespace
