/*
 * Checks how the program finds its data folder and names its settings file, and how it keeps
 * windows on the monitors. The folder and settings tests share process-wide state: the variable
 * TERVIX_DATA_DIR and the globals AppDataDir and AppIniFile. Each test sets or clears what it
 * depends on, so that the order of tests does not matter. The window tests pass plain rectangles
 * and need no real screen.
 */
#include "settings/Func.h"
#include "tests/common/ScratchDir.h"

#include <cstdlib>
#include <sys/stat.h>

TEST(GetAppDataDir, EnvironmentFolderComesFirst) {
    ScratchDir dir;
    const std::string own = dir.file("station-2");
    setenv("TERVIX_DATA_DIR", own.c_str(), 1);
    // The folder from the environment is used as it stands: it gains a slash but no "Tervix"
    // level, and it is created if missing. The second argument has no say here.
    EXPECT_EQ(GetAppDataDir("Tervix", dir.path().string()), own + "/");
    EXPECT_TRUE(std::filesystem::is_directory(own));
    unsetenv("TERVIX_DATA_DIR");
}

TEST(GetAppDataDir, SharedFolderGetsTheNamedLevel) {
    // A value inherited from the shell would win over the shared folder and spoil the paths
    // expected below.
    unsetenv("TERVIX_DATA_DIR");
    ScratchDir dir;
    EXPECT_EQ(GetAppDataDir("Tervix", dir.path().string()), dir.path().string() + "/Tervix/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Tervix"));
    // Existing is fine; an empty name takes the program's own name.
    EXPECT_EQ(GetAppDataDir("Tervix", dir.path().string() + "/"), dir.path().string() + "/Tervix/");
    EXPECT_EQ(GetAppDataDir("", dir.path().string()), dir.path().string() + "/" + GetExeBaseName() + "/");
}

TEST(GetAppDataDir, FallsBackToTheProgramFolder) {
    unsetenv("TERVIX_DATA_DIR");
    ScratchDir dir;
    // The root itself must already exist. When it does not, the answer is the program's own folder
    // and not an error.
    EXPECT_EQ(GetAppDataDir("Tervix", dir.file("missing-root")), GetExeDir());
    // A shared folder where the level cannot be made (a read-only root; root ignores modes, so a
    // file stands in the way instead).
    writeBytes(dir.file("Tervix"), "not a folder");
    EXPECT_EQ(GetAppDataDir("Tervix", dir.path().string()), GetExeDir());
    // Folder names end in a slash because file names are appended directly, as GetIniFileName()
    // does with "/data/".
    EXPECT_EQ(GetExeDir().back(), '/');
}

TEST(Func, ProgramNames) {
    // This is the name of the test program itself. Renaming that program breaks this line and the
    // .ini names expected below.
    EXPECT_EQ(GetExeBaseName(), "settings_tests");
    AppDataDir = "/data/";
    EXPECT_EQ(GetIniFileName(), "/data/settings_tests.ini");
    AppDataDir.clear();
}

TEST(Func, AppIniFileLivesFromCreateToFree) {
    ScratchDir dir;
    AppDataDir = dir.path().string() + "/";
    CreateAppIniFile("Tervix.ini");
    ASSERT_NE(AppIniFile, nullptr);
    EXPECT_EQ(AppIniFile->FileName(), AppDataDir + "Tervix.ini");
    AppIniFile->WriteInteger("SETUP", "ComPort", 2);
    // Freeing also resets the global to null. The file is read only afterwards, and its lines end
    // in CR LF on POSIX as well.
    FreeAppIniFile();
    EXPECT_EQ(AppIniFile, nullptr);
    EXPECT_EQ(readBytes(dir.file("Tervix.ini")), "[SETUP]\r\nComPort=2\r\n");

    // An empty name falls back to the program's own name with ".ini" added.
    CreateAppIniFile("");
    EXPECT_EQ(AppIniFile->FileName(), AppDataDir + "settings_tests.ini");
    FreeAppIniFile();
    AppDataDir.clear();
}

TEST(DesktopRect, BoundsAllMonitors) {
    EXPECT_EQ(GetDesktopRect({}), (TDesktopRect{0, 0, 0, 0}));
    EXPECT_EQ(GetDesktopRect({{0, 0, 1920, 1080}}), (TDesktopRect{0, 0, 1920, 1080}));
    // Each side is the outermost one over all monitors: left and top come from the second, right
    // from the third and bottom from the first. No single monitor need have them all.
    EXPECT_EQ(GetDesktopRect({{0, 0, 1920, 1080}, {-1280, -200, 0, 824}, {1920, 0, 3200, 1024}}),
              (TDesktopRect{-1280, -200, 3200, 1080}));
}

TEST(KeepFormOnDesktop, MovesOnlyAnOffDesktopCorner) {
    struct Case {
        const char* name;
        TDesktopRect desktop;
        TWindowGeometry window;
        int32_t left;
        int32_t top;
    };
    const TDesktopRect single{0, 0, 1920, 1080};
    const TDesktopRect leftMonitor{-1280, 0, 1920, 1080};
    // Only the top left corner is judged, and each axis by itself: a left of 1920 goes to 0 while
    // the top stays at 300. The right and bottom edges lie outside the desktop, so a top of 1080
    // on a height of 1080 is already off.
    const Case cases[] = {
        {"inside", single, {100, 100, 800, 600}, 100, 100},
        {"left beyond the right edge, top kept", single, {1920, 300, 800, 600}, 0, 300},
        {"top below the bottom edge", single, {10, 1080, 800, 600}, 10, 0},
        {"negative left on a single monitor", single, {-5, -5, 800, 600}, 0, 0},
        {"left of the leftmost monitor goes to 0, not to its edge", leftMonitor, {-1300, 5, 800, 600}, 0, 5},
        {"on the left monitor", leftMonitor, {-1000, 5, 800, 600}, -1000, 5},
        {"corner inside, window running off: unchanged", single, {1900, 1000, 800, 600}, 1900, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWindowGeometry w = c.window;
        KeepFormOnDesktop(w, c.desktop);
        EXPECT_EQ(w.Left, c.left);
        EXPECT_EQ(w.Top, c.top);
        EXPECT_EQ(w.Width, c.window.Width);
        EXPECT_EQ(w.Height, c.window.Height);
    }
}

TEST(KeepFormOnScreen, BringsTheWholeWindowOntoTheWorkArea) {
    struct Case {
        const char* name;
        TDesktopRect area;
        TWindowGeometry window;
        TWindowGeometry expected;
    };
    // 1600 x 1000 at 150 %: 1067 x 667 in the toolkit's pixels, a task bar of 27 below.
    const TDesktopRect scaled{0, 0, 1067, 640};
    const TDesktopRect second{1920, -200, 3200, 824};
    // The size is cut to the area first, then the window is moved. At 700 with a width of 500 it
    // would end at 1200, so it goes to 1067 - 500 = 567. A width of 1098 becomes 1067, which
    // leaves only the left edge to stand at. The last row's area is 4294967295 wide, more than 32
    // bits with a sign can hold, so the sums need a wider type.
    const Case cases[] = {
        {"inside: unchanged", scaled, {10, 20, 800, 500}, {10, 20, 800, 500}},
        {"filling the area exactly: unchanged", scaled, {0, 0, 1067, 640}, {0, 0, 1067, 640}},
        {"running off the right: moved left", scaled, {700, 20, 500, 300}, {567, 20, 500, 300}},
        {"running off the bottom: moved up", scaled, {10, 500, 500, 300}, {10, 340, 500, 300}},
        {"beyond the right and bottom edges", scaled, {2400, 1300, 600, 400}, {467, 240, 600, 400}},
        {"left of and above the area", scaled, {-2500, -900, 600, 400}, {0, 0, 600, 400}},
        {"wider than the area: as wide, at its left", scaled, {300, 10, 1098, 560}, {0, 10, 1067, 560}},
        {"larger both ways, far off", scaled, {-5000, 4000, 1900, 1200}, {0, 0, 1067, 640}},
        {"an area not at the origin", second, {3100, -300, 400, 300}, {2800, -200, 400, 300}},
        {"negative sizes from a damaged file", scaled, {5, 5, -20, -30}, {5, 5, 0, 0}},
        {"extreme numbers do not wrap", scaled, {INT32_MAX, INT32_MIN, INT32_MAX, 100}, {0, 0, 1067, 100}},
        {"an area as wide as the numbers go", {INT32_MIN, 0, INT32_MAX, 640}, {5, 5, 800, 600}, {5, 5, 800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWindowGeometry w = c.window;
        KeepFormOnScreen(w, c.area);
        EXPECT_EQ(w.Left, c.expected.Left);
        EXPECT_EQ(w.Top, c.expected.Top);
        EXPECT_EQ(w.Width, c.expected.Width);
        EXPECT_EQ(w.Height, c.expected.Height);
    }
}

TEST(ScreenOfForm, TheScreenCoveredMostElseThePrimary) {
    // The answer is an index into this list, and the primary screen comes first. A window at 1800
    // with a width of 800 has 120 columns on the primary and 680 on the right one, so 2 wins; at
    // 1500 it is 420 against 380, so 0 does.
    const std::vector<TDesktopRect> areas = {{0, 0, 1920, 1040}, {-1280, 0, 0, 984}, {1920, 0, 3200, 1024}};
    const struct {
        const char* name;
        TWindowGeometry window;
        size_t expected;
    } cases[] = {
        {"on the primary", {100, 100, 800, 600}, 0},           {"on the left one", {-1000, 100, 800, 600}, 1},
        {"mostly on the right one", {1800, 100, 800, 600}, 2}, {"mostly on the primary", {1500, 100, 800, 600}, 0},
        {"on none: the primary", {9000, 9000, 800, 600}, 0},   {"no size: the primary", {-1000, 100, 0, 0}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenOfForm(c.window, areas), c.expected) << c.name;
    // With no screens the answer is still 0, which is then no valid index, so a caller must check
    // for an empty list.
    EXPECT_EQ(ScreenOfForm({0, 0, 10, 10}, {}), 0u);
}

TEST(Func, ProgramVersionIsTheProjects) {
    // The numbers are written out here, so a new project version has to be entered in this test
    // too.
    const TFileVersion v = ProgramVersion();
    EXPECT_EQ(v.Major, 1);
    EXPECT_EQ(v.Minor, 0);
    EXPECT_EQ(v.Release, 0);
}
