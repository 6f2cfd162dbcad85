// The parts of the Windows backend that need no window: the dialogs' file
// types and proposals, the questions' buttons and icons, and the opener.
#include <gtest/gtest.h>
#include <windows.h>
//
#include <commctrl.h>

#include "core/host_config.hpp"
#include "core/opener_rule.hpp"
#include "win32/dialogs.hpp"
#include "win32/opener.hpp"

namespace kv::win32 {
namespace {

// filters is the input. specs holds the expected name and pattern pairs in order, and
// defaultExtension the expected extension.
struct FilterCase {
  std::vector<FileFilter> filters;
  std::vector<std::pair<std::wstring, std::wstring>> specs;
  std::wstring defaultExtension;
};

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

// The table shows the rules. Each extension becomes "*.ext" and they are joined with ';'. An
// extension of "*", or none at all, gives "*.*". The default extension is the first filter's first
// extension, and it is empty when that is "*", missing, or there are no filters.
TEST_P(FilterTest, BuildsTheFileTypesAndTheDefaultExtension) {
  std::vector<std::pair<std::wstring, std::wstring>> built;
  for (const auto& s : filterSpecs(GetParam().filters)) built.emplace_back(s.name, s.pattern);
  EXPECT_EQ(built, GetParam().specs);
  EXPECT_EQ(defaultExtension(GetParam().filters), GetParam().defaultExtension);
}

// The page's own filters: the project, the imports, the exports.
INSTANTIATE_TEST_SUITE_P(
    Table, FilterTest,
    ::testing::Values(
        FilterCase{{{"Kestrovane Project", {"kestrovane"}}},
                   {{L"Kestrovane Project", L"*.kestrovane"}},
                   L"kestrovane"},
        FilterCase{{{"Images & PDFs", {"png", "jpg", "jpeg", "pdf", "dxf"}}, {"All Files", {"*"}}},
                   {{L"Images & PDFs", L"*.png;*.jpg;*.jpeg;*.pdf;*.dxf"}, {L"All Files", L"*.*"}},
                   L"png"},
        FilterCase{{{"PDF Document", {"pdf"}}}, {{L"PDF Document", L"*.pdf"}}, L"pdf"},
        FilterCase{{{"All Files", {"*"}}, {"CSV File", {"csv"}}},
                   {{L"All Files", L"*.*"}, {L"CSV File", L"*.csv"}},
                   L""},
        FilterCase{{{"Nothing named", {}}}, {{L"Nothing named", L"*.*"}}, L""},
        FilterCase{{{"Plän", {"plän"}}}, {{L"Pl\u00e4n", L"*.pl\u00e4n"}}, L"pl\u00e4n"},
        FilterCase{{}, {}, L""}));

struct ProposalCase {
  const char* defaultPath;
  const wchar_t* folder;
  const wchar_t* name;
};

class SaveProposalTest : public ::testing::TestWithParam<ProposalCase> {};

// Input is UTF-8 with either separator. The folder comes back wide, with backslashes.
TEST_P(SaveProposalTest, SplitsTheFolderFromTheName) {
  const SaveProposal proposal = saveProposal(GetParam().defaultPath);
  EXPECT_EQ(proposal.folder, GetParam().folder);
  EXPECT_EQ(proposal.name, GetParam().name);
}

// A drive root keeps its trailing backslash, and a UNC share keeps its leading pair. A bare name
// or a relative path gives an empty folder, and an empty path gives both parts empty.
INSTANTIATE_TEST_SUITE_P(
    Table, SaveProposalTest,
    ::testing::Values(
        ProposalCase{"measurement.pdf", L"", L"measurement.pdf"},
        ProposalCase{R"(C:\Users\me\plan.kestrovane)", L"C:\\Users\\me", L"plan.kestrovane"},
        ProposalCase{"C:/Users/me/plan.kestrovane", L"C:\\Users\\me", L"plan.kestrovane"},
        ProposalCase{R"(C:\plan.kestrovane)", L"C:\\", L"plan.kestrovane"},
        ProposalCase{R"(\\server\share\plan.csv)", L"\\\\server\\share", L"plan.csv"},
        // A relative folder names no place to start in.
        ProposalCase{R"(plans\plan.csv)", L"", L"plan.csv"}, ProposalCase{"", L"", L""}));

// A question has Yes then No, with ids IDYES and IDNO and the page's labels widened.
TEST(QuestionTest, YesAndNoCarryThePagesLabelsInThatOrder) {
  const auto buttons = questionButtons({"Discard?", "Unsaved", "warning", "Yes", "No"});
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].id, IDYES);
  EXPECT_EQ(buttons[0].label, L"Yes");
  EXPECT_EQ(buttons[1].id, IDNO);
  EXPECT_EQ(buttons[1].label, L"No");
}

// An empty second label leaves a single button, which still answers IDYES.
TEST(QuestionTest, AMessageHasItsOneButton) {
  const auto buttons = questionButtons({"Saved", "", "info", "Ok", ""});
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].id, IDYES);
  EXPECT_EQ(buttons[0].label, L"Ok");
}

TEST(QuestionTest, EachKindHasItsIcon) {
  EXPECT_EQ(questionIcon("warning"), TD_WARNING_ICON);
  EXPECT_EQ(questionIcon("error"), TD_ERROR_ICON);
  EXPECT_EQ(questionIcon("info"), TD_INFORMATION_ICON);
  // An empty kind falls back to the information icon, like "info".
  EXPECT_EQ(questionIcon(""), TD_INFORMATION_ICON);
}

struct TargetCase {
  const char* target;
  const wchar_t* shell;
};

class ShellTargetTest : public ::testing::TestWithParam<TargetCase> {};

// Addresses (by the configured pattern, as the host tells them apart) go to
// the shell untouched; every other target is a path and gets the system's
// separators.
TEST_P(ShellTargetTest, KeepsAddressesAndTurnsPathSeparators) {
  // The rule from the configured pattern decides whether a target counts as an address or a path,
  // as the host does.
  const OpenerRule rule(hostConfig().openerPattern);
  const std::string target = GetParam().target;
  EXPECT_EQ(shellTarget(target, rule.isAddress(target) ? OpenTarget::Address : OpenTarget::Path),
            GetParam().shell);
}

// Addresses keep every forward slash. Paths get backslashes throughout, so a leading "//" becomes
// a UNC prefix, and non-ASCII characters survive the widening.
INSTANTIATE_TEST_SUITE_P(
    Table, ShellTargetTest,
    ::testing::Values(
        TargetCase{"https://example.com/a/b?c=d", L"https://example.com/a/b?c=d"},
        TargetCase{"mailto:team@example.com", L"mailto:team@example.com"},
        TargetCase{"tel:0123/456", L"tel:0123/456"},
        TargetCase{"C:/Users/me/AppData/Local/com.kestrovane.app/kestrovane_print.pdf",
                   L"C:\\Users\\me\\AppData\\Local\\com.kestrovane.app\\kestrovane_print.pdf"},
        TargetCase{R"(C:\plans)", L"C:\\plans"},
        TargetCase{"//server/share/plan.kestrovane", L"\\\\server\\share\\plan.kestrovane"},
        TargetCase{"C:/Pläne/a.pdf", L"C:\\Pl\u00e4ne\\a.pdf"}));

TEST(ShellOpenerTest, AMissingFileAnswersTheSystemsErrorText) {
  ShellOpener opener;
  std::optional<Outcome> answer;
  const std::string target = "Z:/kestrovane-missing-folder/kestrovane_print.pdf";
  // The outcome is expected as soon as open returns. The error quotes the target in backticks and
  // ends with the system's error code.
  opener.open(target, OpenTarget::Path, [&](Outcome o) { answer = std::move(o); });
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok);
  EXPECT_NE(answer->error.find("`" + target + "`"), std::string::npos) << answer->error;
  EXPECT_NE(answer->error.find("(os error "), std::string::npos) << answer->error;
}

TEST(ShellOpenerTest, TextThatIsNoUtf8IsRefusedBeforeTheShellSeesIt) {
  ShellOpener opener;
  std::optional<Outcome> answer;
  // The lone 0xff byte is not valid UTF-8. The call still answers, with a failure, before it
  // returns.
  opener.open("C:/\xff.pdf", OpenTarget::Path, [&](Outcome o) { answer = std::move(o); });
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok);
}

}  // namespace
}  // namespace kv::win32
