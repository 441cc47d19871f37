// Words the farm writes into job scripts reach the shell as exactly the bytes
// they were: each string quoted, run through sh -c 'printf %s WORD', comes
// back as it went in.
#include "RunImporthost.h"

#include "farm/ShellQuote.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kWords = {
    "plain",
    "",
    "two words",
    "  leading and trailing  ",
    "'",
    "''",
    "it's",
    "'quoted'",
    "$HOME",
    "${HOME}",
    "`id`",
    "$(id)",
    "line\nbreak",
    "\n",
    "tab\there",
    "back\\slash",
    "\\",
    "\"double\"",
    "caf\xc3\xa9",         // UTF-8
    "caf\xe9",             // Latin-1, no UTF-8
    "-n",
    "--frames",
    "-",
    "*",
    "?",
    "[a]",
    "~",
    "~root",
    "a;b",
    "a|b",
    "a&b",
    "a>b",
    "a<b",
    "#comment",
    "!",
    "%s%d",
    "a=b",
    "/path/to/shot.####.dpx",
    "{a,b}",
    "\x01\x7f",
};

TEST(ShellQuote, EveryWordReachesTheShellAsItIs) {
    for (const std::string& word : kWords) {
        const std::string quoted = farm::ShellQuote(word);
        const RunResult r = RunShell("printf %s " + quoted);
        EXPECT_EQ(r.status, 0) << quoted;
        EXPECT_EQ(r.out, word) << quoted;
    }
}

TEST(ShellQuote, ACommandLineKeepsItsWordsApart) {
    std::string want;
    for (const std::string& word : kWords) want += "<" + word + ">";
    const RunResult r = RunShell("printf '<%s>' " + farm::ShellCommandLine(kWords));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want);
}

} // namespace
