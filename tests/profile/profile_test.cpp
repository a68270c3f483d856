// Behaviour of the profile layer that the kernel's profile functions and the emulation share.
#include "platform/profile.h"

#include <fstream>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace mivex::test {
namespace {

using platform::Profile;

// Looks up one value with "DEF" as the default, so a result of "DEF" means the key was not found.
// The buffer starts full of '#' and is one byte longer than the size passed on. With size 0 it may
// hold no NUL at all, so it is not read as a string and an empty one is returned. The call's own
// return value goes out through count.
std::string Get(Profile &p, const char *section, const char *key, uint32_t size = 128, uint32_t *count = nullptr) {
    std::vector<char> buf(size + 1, '#');
    const uint32_t n = p.GetString(section, key, "DEF", buf.data(), size);
    if (count != nullptr) *count = n;
    return size == 0 ? std::string() : std::string(buf.data());
}

// One lookup and its result. The size is the whole buffer, terminating NUL included, and the
// length of expected is also the count that the call must return.
struct Lookup {
    const char *section;
    const char *key;
    uint32_t size;
    const char *expected;
};

// The order of the lines matters as much as their text: the second A must follow the first, and
// [sec] must come after [Sec], because the lookups below check that later copies are passed over.
// The unclosed "[T" has to stand inside [ Sec2 ] for its k to be found there.
const std::string kOddFile = "before=1\n"
                             "[Sec]\n"
                             "A=1\n"
                             "  B  =   two words   \n"
                             "C=\"quoted\"\n"
                             "D= 'single' \n"
                             "E=\n"
                             "F=x;comment\t\t\t;more\n"
                             "A=dup\n"
                             " a b = sp\n"
                             "noeq\n"
                             ";c=commented\n"
                             "q1=\"abc\n"
                             "q2=\"ab\"c\n"
                             "q3=\"\"\n"
                             "q4=\"\n"
                             "q5=\"abcdef\"\n"
                             "eq=a=b\n"
                             "tabs=\t 1\t\t\t;c\n"
                             "=emptykey\n"
                             "[ Sec2 ]  trailing\n"
                             "X=2\n"
                             "[T\n"
                             "k=still Sec2\n"
                             "[sec]\n"
                             "G=second copy\n";

class ProfileRead : public TempDirTest {};

TEST_F(ProfileRead, LookupsFollowTheKernelRules) {
    const std::string path = PathOf("odd.ini");
    WriteFile(path, kOddFile);
    // Quotes are stripped only when the same mark opens and closes the value: q3 becomes empty,
    // while q1, q2 and the lone mark of q4 stay as written. For q5, size 4 gives the usual three
    // characters, but size 7, which has room for all six letters and the NUL, gives only five;
    // size 8 gives all six.
    const Lookup cases[] = {
        {"Sec", "A", 128, "1"},         // the first of two equal keys
        {"sec", "b", 128, "two words"}, // names match without case, blanks trimmed
        {" SEC ", " A ", 128, "1"},     // the caller's names are trimmed too
        {"Sec", "C", 128, "quoted"},
        {"Sec", "D", 128, "single"},
        {"Sec", "E", 128, ""},
        {"Sec", "F", 128, "x;comment\t\t\t;more"},
        {"Sec", "a", 128, "1"}, // the line after F holds a later copy of the name
        {"Sec", "a b", 128, "sp"},
        {"Sec", "noeq", 128, "DEF"},     // a line without '=' has no value
        {"Sec", ";c", 128, "commented"}, // a ';' line is an entry like any other
        {"Sec", "q1", 128, "\"abc"},
        {"Sec", "q2", 128, "\"ab\"c"},
        {"Sec", "q3", 128, ""},
        {"Sec", "q4", 128, "\""},
        {"Sec", "q5", 4, "abc"},
        {"Sec", "q5", 7, "abcde"}, // cut at the closing quote: the kernel drops one more
        {"Sec", "q5", 8, "abcdef"},
        {"Sec", "eq", 128, "a=b"},
        {"Sec", "tabs", 128, "1\t\t\t;c"},
        {"Sec", "", 128, "emptykey"},
        {"Sec", "B", 4, "two"},
        {"Sec", "B", 1, ""},
        {"Sec", "G", 128, "DEF"}, // only the first of two equal sections counts
        {"Sec", "missing", 128, "DEF"},
        {"Nope", "A", 128, "DEF"},
        {"Sec2", "X", 128, "2"},          // text after ']' is ignored
        {"Sec2", "k", 128, "still Sec2"}, // a '[' line without ']' opens no section
        {"", "before", 128, "1"},         // entries before any section
    };
    Profile p(path.c_str(), Profile::Access::Save);
    for (const Lookup &c : cases) {
        uint32_t n = 0;
        EXPECT_EQ(Get(p, c.section, c.key, c.size, &n), c.expected) << c.section << "/" << c.key << " size " << c.size;
        // The count leaves out the NUL and is that of the text delivered, not of the full value:
        // q5 with size 4 returns 3, though the value has six letters.
        EXPECT_EQ(n, std::string(c.expected).size()) << c.section << "/" << c.key;
    }
}

TEST_F(ProfileRead, ValuesAreCutAtTheBuffer) {
    const std::string path = PathOf("long.ini");
    // The lengths sit around the default buffer of 128, which holds 127 characters and a NUL: v127
    // just fits, v128 loses one character, and v300 read with size 129 gives 128.
    WriteFile(path, "[S]\nv127=" + std::string(127, 'a') + "\nv128=" + std::string(128, 'b') +
                        "\nv300=" + std::string(300, 'c') + "\n");
    Profile p(path.c_str(), Profile::Access::Save);
    EXPECT_EQ(Get(p, "S", "v127"), std::string(127, 'a'));
    EXPECT_EQ(Get(p, "S", "v128"), std::string(127, 'b'));
    EXPECT_EQ(Get(p, "S", "v300"), std::string(127, 'c'));
    EXPECT_EQ(Get(p, "S", "v300", 129), std::string(128, 'c'));
    // Size 0 must return 0 without touching the buffer, not even to put a NUL there. A null buffer
    // also returns 0, whatever size is claimed for it.
    char untouched[4] = {'x', 'y', 'z', '\0'};
    EXPECT_EQ(p.GetString("S", "v300", "DEF", untouched, 0), 0u);
    EXPECT_STREQ(untouched, "xyz");
    EXPECT_EQ(p.GetString("S", "v300", "DEF", nullptr, 128), 0u);
}

TEST_F(ProfileRead, LineEndsOfEveryKind) {
    const std::string path = PathOf("ends.ini");
    // The byte order mark must not become part of the first header, or both lookups in W would
    // give "DEF". The lone CRs must each end a line, or C and D would not be separate keys, and
    // the last line has to count without any line end.
    WriteFile(path, "\xEF\xBB\xBF[W]\r\nA=1\r\nB = crlf  \r\n[R]\rC=cr\rD=4\n[N]\nE=lf");
    Profile p(path.c_str(), Profile::Access::Save);
    EXPECT_EQ(Get(p, "W", "A"), "1");
    EXPECT_EQ(Get(p, "W", "B"), "crlf");
    EXPECT_EQ(Get(p, "R", "C"), "cr");
    EXPECT_EQ(Get(p, "R", "D"), "4");
    EXPECT_EQ(Get(p, "N", "E"), "lf");
}

TEST_F(ProfileRead, NulBytesEndAValue) {
    const std::string path = PathOf("zero_byte.ini");
    // Enough plain text around the NUL that the kernel does not take the file for UTF-16.
    const char text[] = "[S] junk\nq=\"abcdef\"\nr=ab\0cd\ns=after\n[T\nk=unterminated\n";
    // The explicit length keeps the NUL inside the text and drops only the literal's own
    // terminator. Built from the pointer alone, the string would stop after "r=ab" and s would
    // never reach the file.
    WriteFile(path, std::string(text, sizeof text - 1));
    Profile p(path.c_str(), Profile::Access::Save);
    EXPECT_EQ(Get(p, "S", "r"), "ab");
    EXPECT_EQ(Get(p, "S", "s"), "after");
}

TEST_F(ProfileRead, MissingFileGivesDefaults) {
    Profile p(PathOf("none.ini").c_str(), Profile::Access::Save);
    EXPECT_EQ(Get(p, "S", "k"), "DEF");
    char buf[3];
    // A default is cut like a stored value: three bytes hold "lo" and the NUL, and the count is 2.
    EXPECT_EQ(p.GetString("S", "k", "long default", buf, sizeof buf), 2u);
    EXPECT_STREQ(buf, "lo");
}

class ProfileWrite : public TempDirTest {
protected:
    // Each write is a section, a key and a value, in that order, and every one must be accepted.
    // The file is read while the Profile is still open, so the text returned is what Flush
    // committed and does not depend on the destructor.
    std::string WriteAndFlush(const std::string &initial, const std::vector<std::vector<const char *>> &writes) {
        const std::string path = PathOf("w.ini");
        WriteFile(path, initial);
        Profile p(path.c_str(), Profile::Access::Save);
        for (const auto &w : writes) EXPECT_TRUE(p.WriteString(w[0], w[1], w[2])) << w[1];
        EXPECT_TRUE(p.Flush());
        return Lf(ReadFile(path));
    }
};

TEST_F(ProfileWrite, ReplacesAppendsAndCreates) {
    // Names match without case and the file's spelling stays, so writing "X" gives "x=sp", with
    // the blanks around the value gone. A new key goes after the last line of its section, here
    // below ";mid", and a key of the unnamed section goes before the first header. The bare "noeq"
    // line is turned into an entry instead of getting a second one. NewSec is created once, and
    // its second key joins it. Quotes are written as given, although a read would strip them.
    const std::string out =
        WriteAndFlush("pre=1\n[Sec]\nA=1\nb=2\n;mid\n[Other]\nx=q\nnoeq\n", {{"sec", "a", "NEW"},
                                                                             {"Sec", "newkey", "nv"},
                                                                             {"Other", "X", " sp "},
                                                                             {"NewSec", "k1", "v1"},
                                                                             {"Other", "noeq", "val"},
                                                                             {"", "c", "3"},
                                                                             {"NewSec", "k2", "\"quoted\""}});
    EXPECT_EQ(
        out,
        "pre=1\nc=3\n[Sec]\nA=NEW\nb=2\n;mid\nnewkey=nv\n[Other]\nx=sp\nnoeq=val\n[NewSec]\nk1=v1\nk2=\"quoted\"\n");
}

TEST_F(ProfileWrite, FileWithoutFinalLineEnd) {
    // The unfinished last line must get its line end before anything is added, or the result would
    // hold "b=2d=4".
    EXPECT_EQ(WriteAndFlush("[S]\nb=2", {{"S", "d", "4"}, {"X", "y", "5"}}), "[S]\nb=2\nd=4\n[X]\ny=5\n");
}

TEST_F(ProfileWrite, ReadsBackItsOwnWritesBeforeAndAfterTheFlush) {
    const std::string path = PathOf("new.ini");
    {
        Profile p(path.c_str(), Profile::Access::Save);
        EXPECT_TRUE(p.WriteString("S", "k", "1\t\t\t;comment"));
        // The value is not flushed yet, so this read has to be answered from the pending writes.
        // The second write then replaces the first, and the file ends up with a single k.
        EXPECT_EQ(Get(p, "S", "k"), "1\t\t\t;comment");
        EXPECT_TRUE(p.WriteString("S", "k", "2"));
        EXPECT_TRUE(p.Flush());
    }
    Profile again(path.c_str(), Profile::Access::Read);
    EXPECT_EQ(Get(again, "S", "k"), "2");
    EXPECT_EQ(Lf(ReadFile(path)), "[S]\nk=2\n");
}

TEST_F(ProfileWrite, RefusesTextThatWouldBecomeMoreLines) {
    const std::string path = PathOf("inject.ini");
    WriteFile(path, "[S]\nk=1\n");
    Profile p(path.c_str(), Profile::Access::Save);
    EXPECT_FALSE(p.WriteString("S", "k", "1\n[Other]\nx=2"));
    EXPECT_FALSE(p.WriteString("S\r\n[T]", "k", "1"));
    // In the Windows call a null key deletes the section and a null value deletes the key. Here
    // both are refused, and the Flush below still succeeds with the file unchanged.
    EXPECT_FALSE(p.WriteString("S", nullptr, "1"));
    EXPECT_FALSE(p.WriteString("S", "k", nullptr));
    EXPECT_TRUE(p.Flush());
    EXPECT_EQ(ReadFile(path), "[S]\nk=1\n");
}

class ProfileBadFile : public TempDirTest {};

TEST_F(ProfileBadFile, BinaryGarbageIsReadAndWrittenSafely) {
    const std::string path = PathOf("garbage.ini");
    std::string garbage;
    uint32_t x = 12345;
    for (int i = 0; i < 64 * 1024; ++i) {
        // A fixed seed and wrapping 32-bit arithmetic give the same bytes on every run. The top
        // byte is taken because the low bits of such a generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        garbage += static_cast<char>(x >> 24);
    }
    // Starts like a text file: a leading UTF-16 mark would make the kernel decode it otherwise.
    WriteFile(path, "[S]\n" + garbage);
    {
        Profile p(path.c_str(), Profile::Access::Save);
        // The results are ignored, since they depend on the garbage; the lookups only have to
        // return.
        Get(p, "S", "k");
        Get(p, "\xFF\xFE", "\x01");
        EXPECT_TRUE(p.WriteString("Fresh", "k", "v"));
        EXPECT_TRUE(p.Flush());
    }
    Profile again(path.c_str(), Profile::Access::Read);
    EXPECT_EQ(Get(again, "Fresh", "k"), "v");
}

TEST_F(ProfileBadFile, HugeFileAndHugeLine) {
    const std::string path = PathOf("huge.ini");
    std::string big = "[S]\nlong=" + std::string(100000, 'x') + "\n";
    // The size of the text ends the loop, not i. [End] comes after more than 10 MiB, so finding
    // "last" shows that the whole file was taken in.
    for (int i = 0; big.size() < 10u * 1024 * 1024; ++i)
        big += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    big += "[End]\nlast=1\n";
    WriteFile(path, big);
    {
        Profile p(path.c_str(), Profile::Access::Save);
        EXPECT_EQ(Get(p, "S", "long"), std::string(127, 'x'));
        EXPECT_EQ(Get(p, "End", "last"), "1");
        EXPECT_TRUE(p.WriteString("End", "last", "2"));
        EXPECT_TRUE(p.Flush());
    }
    Profile again(path.c_str(), Profile::Access::Read);
    EXPECT_EQ(Get(again, "End", "last"), "2");
    EXPECT_EQ(Get(again, "S", "key7"), "7");
}

TEST_F(ProfileBadFile, PathThatIsAFolder) {
    const std::string path = PathOf("folder.ini");
    std::filesystem::create_directory(path);
    Profile p(path.c_str(), Profile::Access::Save);
    EXPECT_EQ(Get(p, "S", "k"), "DEF");
    // Here the write itself must already fail, while for a missing folder only the failure of
    // Flush is required.
    EXPECT_FALSE(p.WriteString("S", "k", "v"));
    EXPECT_FALSE(p.Flush());
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(ProfileBadFile, MissingFolder) {
    const std::string path = PathOf("no/such/folder.ini");
    Profile p(path.c_str(), Profile::Access::Save);
    EXPECT_EQ(Get(p, "S", "k"), "DEF");
    p.WriteString("S", "k", "v");
    // A save does not create the missing parent folders.
    EXPECT_FALSE(p.Flush());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ProfileBadFile, ReadOnlyFolderKeepsTheFile) {
    const std::string path = PathOf("ro.ini");
    WriteFile(path, "[S]\nk=old\n");
    // Without write permission no entry can be added to the folder or replaced in it; the execute
    // bit stays so that the file can still be reached and read.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    {
        // Permission bits do not stop root, for one, and the refusal expected below would then not
        // happen. Creating a file is the direct way to find out.
        std::ofstream probe(PathOf("probe"));
        if (probe.is_open()) GTEST_SKIP() << "this user writes to read-only folders";
    }
    Profile p(path.c_str(), Profile::Access::Save);
    EXPECT_EQ(Get(p, "S", "k"), "old");
    p.WriteString("S", "k", "new");
    EXPECT_FALSE(p.Flush());
    EXPECT_EQ(ReadFile(path), "[S]\nk=old\n");
}

class ProfileSave : public TempDirTest {};

// The kernel does not write a read-only file; nor does the emulation, also for root.
TEST_F(ProfileSave, ReadOnlyFileIsNotSaved) {
    const std::string path = PathOf("readonly.ini");
    WriteFile(path, "[S]\nk=1\n");
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    {
        Profile p(path.c_str(), Profile::Access::Save);
        p.WriteString("S", "k", "2");
        EXPECT_FALSE(p.Flush());
    }
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(Lf(ReadFile(path)), "[S]\nk=1\n");
}

// One limit: a file of the limit's size is read and saved, one that a save would make larger
// is not, and a larger file reads as absent and is never saved.
TEST_F(ProfileSave, OneSizeLimitForReadingAndSaving) {
    const std::string path = PathOf("limit.ini");
    const std::string head = "[S]\r\nk=1\r\n;";
    // The head is 11 bytes and the final line end 2, so the filler brings the file to exactly
    // kMaxProfileSize. Changing "1" to "22" then adds the single byte that is too much, which is
    // noticed at Flush and not at the write.
    const std::string full = head + std::string(platform::kMaxProfileSize - head.size() - 2, 'x') + "\r\n";
    WriteFile(path, full);
    {
        Profile p(path.c_str(), Profile::Access::Save);
        EXPECT_EQ(Get(p, "S", "k"), "1");
        EXPECT_TRUE(p.WriteString("S", "k", "22"));
        EXPECT_FALSE(p.Flush()) << "one byte past the limit";
    }
    EXPECT_TRUE(ReadFile(path) == full) << "a refused save leaves the file as it was";
    WriteFile(path, full + "\r\n");
    Profile big(path.c_str(), Profile::Access::Read);
    EXPECT_EQ(Get(big, "S", "k"), "DEF");
    Profile save(path.c_str(), Profile::Access::Save);
    save.WriteString("S", "k", "2");
    EXPECT_FALSE(save.Flush());
}

TEST_F(ProfileSave, AReadPassWritesNothing) {
    const std::string path = PathOf("read.ini");
    WriteFile(path, "[S]\nk=1\n");
    Profile p(path.c_str(), Profile::Access::Read);
    EXPECT_FALSE(p.WriteString("S", "k", "2"));
    // Flush reports failure on a read-only pass even though the refused write left nothing to
    // commit.
    EXPECT_FALSE(p.Flush());
    EXPECT_EQ(Lf(ReadFile(path)), "[S]\nk=1\n");
}

} // namespace
} // namespace mivex::test
