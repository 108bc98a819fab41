// VendorSetup and VendorSetup9x with their message dialogs answered from
// another thread or process, and the queued attribute in Wine's spooler.
#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <thread>

#include "CoInstTestSupport.h"
#include "PrinterWorld.h"

using namespace coinst_test;

namespace {

// Each test loads a DLL through CoInstallerLibrary, starts one of its exports with ExportCall or
// in a host process, and answers the message dialogs that the export opens. The export has to run
// beside the test, because an open dialog holds it until somebody answers; its result is therefore
// collected only after the last answer. Dialogs are found by their caption, also those of another
// process. The tests with prncoinst.dll expect the string table's texts, those with
// prncoinst_builtin.dll the texts used without a table. The printer tests also read the spooler's
// attributes before and after a call.
const int kMessageId = 1001;
const char kCaption[] = "ORVANTA Pixora 880N";

// The message of VendorSetup9x as the string table gives it, in this
// process's code page.
std::string QueuedMessage()
{
    // The comparison is exact, so the space before the line break counts too. The escapes keep the
    // accented letters independent of the encoding of this source.
    return Ansi(L"Pour installer l'\u00e9cran d'\u00e9tat, \r\nveuillez lancer le ORVANTA Pixora "
                L"880N programme d'installation (setup.exe).");
}

// Two ways to end a dialog: pressing its OK button, or closing it without any button.
enum class Answer { Ok, Close };

void AnswerDialog(HWND dialog, Answer answer)
{
    if (answer == Answer::Ok)
        ClickButton(dialog, IDOK);
    else
        CloseDialog(dialog);
}

// One pair of answers. The first one is varied only to show that it has no effect on the result.
struct VendorCase {
    const char* name;
    Answer first;
    Answer second;
    int expected;  // result of the second dialog
};

// GoogleTest finds this function through the namespace of VendorCase, so it must stay beside that
// type. Without it a failure would print the raw bytes of the struct.
void PrintTo(const VendorCase& c, std::ostream* out)
{
    *out << c.name;
}

class VendorSetupTest : public ::testing::TestWithParam<VendorCase> {};

TEST_P(VendorSetupTest, ShowsFileNameThenArgumentsAndReturnsSecondResult)
{
    const VendorCase& c = GetParam();
    CoInstallerLibrary library("prncoinst.dll");
    ExportCall call(library.Vendor("VendorSetup"), nullptr);

    // The export opens its dialogs one after the other, so this one must be answered before the
    // test waits for "2".
    HWND first = WaitForDialog("1");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("SETUP.EXE", ItemText(first, kMessageId));
    EXPECT_EQ("OK", ItemText(first, IDOK));
    // This has to be checked while the first dialog is still open; after the answer the second may
    // appear at any moment.
    EXPECT_TRUE(FindDialogs("2").empty()) << "the second dialog waits for the first";
    AnswerDialog(first, c.first);

    HWND second = WaitForDialog("2");
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(" -u", ItemText(second, kMessageId));
    EXPECT_EQ("OK", ItemText(second, IDOK));
    AnswerDialog(second, c.second);

    // No case expects -1, so a result that was never written cannot pass for a 0 or a 1.
    int result = -1;
    ASSERT_TRUE(call.Wait(30000, result));
    EXPECT_EQ(c.expected, result);
    EXPECT_TRUE(FindDialogs("1").empty() && FindDialogs("2").empty());
}

// The two mixed cases settle the rule: closed then OK gives 1, OK then closed gives 0, so only the
// second answer counts.
INSTANTIATE_TEST_SUITE_P(Answers, VendorSetupTest,
                         ::testing::Values(VendorCase{"BothOk", Answer::Ok, Answer::Ok, 1},
                                           VendorCase{"BothClosed", Answer::Close, Answer::Close, 0},
                                           VendorCase{"ClosedThenOk", Answer::Close, Answer::Ok, 1},
                                           VendorCase{"OkThenClosed", Answer::Ok, Answer::Close, 0}),
                         [](const ::testing::TestParamInfo<VendorCase>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the list and hold only letters, digits or underscores.
                             return std::string(info.param.name);
                         });

// The dialogs of another process (a host that calls the export as the
// printer installation would), answered from this one.
TEST(VendorSetupInOtherProcess, DialogsAnsweredFromOutside)
{
    ProcessResult run;
    // The thread writes run through a reference, so run must outlive the thread and may be read
    // only after the join.
    std::thread host([&] {
        run = RunProcess(Quoted(BinDir() + "coinst_vendor_host.exe") + " vendor " +
                         Quoted(BinDir() + "prncoinst.dll"));
    });
    HWND first = WaitForDialog("1");
    // This is EXPECT and not ASSERT because ASSERT would leave the function at once, and
    // destroying a thread that is not joined ends the whole program.
    EXPECT_NE(nullptr, first);
    if (first) {
        EXPECT_EQ("SETUP.EXE", ItemText(first, kMessageId));
        ClickButton(first, IDOK);
    }
    HWND second = WaitForDialog("2");
    EXPECT_NE(nullptr, second);
    if (second) {
        EXPECT_EQ(" -u", ItemText(second, kMessageId));
        EXPECT_EQ("OK", ItemText(second, IDOK));
        ClickButton(second, IDOK);
    }
    host.join();
    EXPECT_TRUE(run.finished);
    // The host prints this line only when it could load the DLL and find the export, so the check
    // covers both steps as well.
    EXPECT_EQ("result=1\n", run.output);
}

TEST(VendorSetupBuiltIn, ShowsBuiltInTextsWithoutStringTable)
{
    CoInstallerLibrary library("prncoinst_builtin.dll");
    ExportCall call(library.Vendor("VendorSetup"), nullptr);

    HWND first = WaitForDialog("1");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("SETUP.EXE", ItemText(first, kMessageId));
    // The button has no text but still exists under IDOK, so it can be clicked like the others.
    EXPECT_EQ("", ItemText(first, IDOK)) << "no built-in button text";
    ClickButton(first, IDOK);
    HWND second = WaitForDialog("2");
    ASSERT_NE(nullptr, second);
    EXPECT_EQ("i", ItemText(second, kMessageId));
    ClickButton(second, IDOK);
    int result = -1;
    ASSERT_TRUE(call.Wait(30000, result));
    EXPECT_EQ(1, result);
}

// Printers of Wine's spooler on the tests' stand-in driver.
class VendorSetup9xTest : public ::testing::Test {
protected:
    // A failed ASSERT in here makes GoogleTest skip the test body.
    void SetUp() override
    {
        ASSERT_TRUE(world_.ready()) << "stand-in printer driver not installed";
        // Queue A starts with another attribute set, so that a call which replaced the attributes
        // instead of adding one would be noticed.
        ASSERT_TRUE(world_.AddTestPrinter("Coinst Queue A", PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS));
        ASSERT_TRUE(world_.AddTestPrinter("Coinst Queue B", 0));
        // This name begins with the whole name of Queue A and would be switched too if names were
        // compared only by their beginning.
        ASSERT_TRUE(world_.AddTestPrinter("Coinst Queue AB", 0));
        for (const char* name : {"Coinst Queue A", "Coinst Queue B", "Coinst Queue AB"}) {
            DWORD attributes = PrinterWorld::Attributes(name);
            // kNoPrinter has every bit set and would look like a queued printer, so it is ruled
            // out before the bit is tested.
            ASSERT_NE(PrinterWorld::kNoPrinter, attributes) << name;
            ASSERT_EQ(0u, attributes & PRINTER_ATTRIBUTE_QUEUED) << name;
        }
        ASSERT_TRUE(FindDialogs(kCaption).empty());
    }

    static bool Queued(const char* name)
    {
        return (PrinterWorld::Attributes(name) & PRINTER_ATTRIBUTE_QUEUED) != 0;
    }

    // GoogleTest builds a new fixture for each test, so each one starts with fresh printers that
    // are not queued yet.
    PrinterWorld world_;
};

TEST_F(VendorSetup9xTest, QueuesThePrinterOfThatNameAndShowsTheMessage)
{
    const DWORD before = PrinterWorld::Attributes("Coinst Queue A");
    CoInstallerLibrary library("prncoinst.dll");
    // The name as the installer may spell it: case does not matter.
    ExportCall call(library.Vendor("VendorSetup9x"), "coinst QUEUE a");

    HWND dialog = WaitForDialog(kCaption);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(QueuedMessage(), ItemText(dialog, kMessageId));
    EXPECT_EQ("OK", ItemText(dialog, IDOK));
    // The printer is switched before the message shows.
    EXPECT_TRUE(Queued("Coinst Queue A"));
    ClickButton(dialog, IDOK);

    // The test asks for a nonzero result, so the variable starts at 0.
    int result = 0;
    ASSERT_TRUE(call.Wait(30000, result));
    EXPECT_NE(0, result);
    // Equality with the old value plus one bit shows that nothing else was changed.
    EXPECT_EQ(before | PRINTER_ATTRIBUTE_QUEUED, PrinterWorld::Attributes("Coinst Queue A"));
    EXPECT_FALSE(Queued("Coinst Queue B"));
    EXPECT_FALSE(Queued("Coinst Queue AB"));
}

TEST_F(VendorSetup9xTest, SecondCallMeanwhileQueuesButShowsNoMessage)
{
    CoInstallerLibrary library("prncoinst.dll");
    // A name that matches no printer still shows the message.
    ExportCall first(library.Vendor("VendorSetup9x"), "Coinst No Such Printer");
    HWND dialog = WaitForDialog(kCaption);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(QueuedMessage(), ItemText(dialog, kMessageId));
    EXPECT_FALSE(Queued("Coinst Queue A") || Queued("Coinst Queue B") || Queued("Coinst Queue AB"));

    // Another process while the message is open: it returns at once.
    ProcessResult second = RunProcess(Quoted(BinDir() + "coinst_vendor_host.exe") + " vendor9x " +
                                          Quoted(BinDir() + "prncoinst.dll") + " \"Coinst Queue B\"",
                                      30000);
    EXPECT_TRUE(second.finished) << "the second call waited for a message of its own";
    EXPECT_EQ("result=1\n", second.output);
    // Still one dialog: the second call switched its printer and returned without a message of its
    // own.
    EXPECT_EQ(1u, FindDialogs(kCaption).size());
    EXPECT_TRUE(Queued("Coinst Queue B"));
    EXPECT_FALSE(Queued("Coinst Queue A"));

    // Closing also gives a nonzero result here, unlike the second dialog of VendorSetup, where it
    // gives 0.
    CloseDialog(dialog);
    int result = 0;
    ASSERT_TRUE(first.Wait(30000, result));
    EXPECT_NE(0, result);
}

TEST(VendorSetup9xBuiltIn, ShowsBuiltInMessageWithoutStringTable)
{
    CoInstallerLibrary library("prncoinst_builtin.dll");
    ExportCall call(library.Vendor("VendorSetup9x"), "Coinst No Such Printer");
    // The built-in caption is empty and the message takes it for %s.
    HWND dialog = WaitForDialog("");
    ASSERT_NE(nullptr, dialog);
    // The two spaces after "run" are what remains when the empty caption is put between them.
    EXPECT_EQ("Please run  Installer (setup.exe) to install the status display.",
              ItemText(dialog, kMessageId));
    EXPECT_EQ("", ItemText(dialog, IDOK));
    ClickButton(dialog, IDOK);
    int result = 0;
    ASSERT_TRUE(call.Wait(30000, result));
    EXPECT_NE(0, result);
}

} // namespace
