// The user's language from the environment, the texts and the face that follow from it.
#include "Language.h"
#include "support/Typefaces.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
    namespace language = korvel::language;

    // Sets environment variables for one test and puts the old values back afterwards.
    class ScopedEnvironment
    {
    public:
        // Each name's previous value is saved before it is changed, so the destructor can restore
        // it; a null value unsets the variable instead of setting it.
        explicit ScopedEnvironment (const std::map<std::string, const char*>& values)
        {
            for (const auto& [name, value] : values)
            {
                const char* old = std::getenv (name.c_str());
                // An absent variable is saved as nullopt, which the destructor turns back into
                // unsetenv rather than into an empty value.
                saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
                if (value != nullptr)
                    setenv (name.c_str(), value, 1);
                else
                    unsetenv (name.c_str());
            }
        }

        ~ScopedEnvironment()
        {
            for (const auto& [name, value] : saved)
                if (value)
                    setenv (name.c_str(), value->c_str(), 1);
                else
                    unsetenv (name.c_str());
        }

    private:
        // One entry per name given, in the map's key order; map keys are unique, so no name is
        // saved twice and the order of restoring does not matter.
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    };
}

TEST (Language, TagDecidesTextsAndTypeface)
{
    const juce::StringArray mac { "Helvetica", "PingFang SC", "Arial Unicode MS", "Hiragino Sans" };
    const juce::StringArray linuxNoto { "DejaVu Sans", "Noto Sans CJK JP", "Noto Sans CJK SC" };
    const juce::StringArray linuxTtf { "DejaVu Sans", "IPAGothic", "AR PL SungtiL GB" };
    const juce::StringArray linuxJapaneseOnly { "DejaVu Sans", "IPAGothic" };
    const juce::StringArray latinOnly { "DejaVu Sans" };
    const juce::StringArray windows { "Arial", "Segoe UI", "Yu Gothic", "Meiryo", "MS Gothic", "Microsoft YaHei", "SimSun" };
    const juce::StringArray olderWindows { "Arial", "MS Gothic", "SimSun" };

    // installed refers to one of the arrays above, which outlive the table.
    struct Case { const char* tag; const juce::StringArray& installed; bool japanese; const char* face; };
    const Case cases[] {
        { "ja-JP", mac, true, "Arial Unicode MS" },
        { "ja-JP", linuxNoto, true, "Noto Sans CJK JP" },
        { "ja", linuxTtf, true, "IPAGothic" },
        { "jam", mac, true, "Arial Unicode MS" },            // only the first two letters count
        { "ja-JP", latinOnly, true, "" },                   // no face at all rather than one that draws nothing
        { "zh-Hant-TW", mac, false, "PingFang SC" },
        { "zh-Hans-CN", linuxNoto, false, "Noto Sans CJK SC" },
        { "zh", linuxTtf, false, "AR PL SungtiL GB" },
        { "zh-Hans", linuxJapaneseOnly, false, "IPAGothic" },
        { "ja-JP", windows, true, "Yu Gothic" },
        { "ja-JP", olderWindows, true, "MS Gothic" },
        { "zh-CN", windows, false, "Microsoft YaHei" },
        { "zh-TW", olderWindows, false, "SimSun" },
        { "en-US", windows, false, "" },
        { "en-GB", mac, false, "" },
        { "", mac, false, "" },
        { "JA-JP", mac, false, "" },                        // tags are compared as given
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tag);
        // Both choose and usesJapaneseTexts are checked against the same expected flag, so the
        // decision on the texts is the same whether or not the installed faces are passed.
        const auto choice = language::choose (c.tag, c.installed);
        EXPECT_EQ (choice.japaneseTexts, c.japanese);
        EXPECT_EQ (choice.sansSerifTypeface, juce::String (c.face));
        EXPECT_EQ (language::usesJapaneseTexts (c.tag), c.japanese);
    }
}

TEST (Language, PreferredLanguageComesFromTheEnvironmentInLinuxOrder)
{
    // The cases trace the lookup order: LANGUAGE first, taking only its first colon-separated
    // entry, then LC_ALL, LC_MESSAGES and LANG, with an empty value skipped. The encoding after
    // the dot and any @ modifier are dropped and the underscore becomes a hyphen. C, POSIX or
    // C.UTF-8 give an empty tag, even when a later variable names a language.
    struct Case { const char* language; const char* lcAll; const char* lcMessages; const char* lang; const char* tag; };
    const Case cases[] {
        { nullptr, nullptr, nullptr, "ja_JP.UTF-8", "ja-JP" },
        { "ja:en_US", nullptr, nullptr, "en_US.UTF-8", "ja" },
        { "", nullptr, nullptr, "de_DE@euro", "de-DE" },
        { nullptr, "zh_TW.UTF-8", "ja_JP.UTF-8", "en_US.UTF-8", "zh-TW" },
        { nullptr, "", "ja_JP.eucJP", "en_US.UTF-8", "ja-JP" },
        { nullptr, nullptr, nullptr, "C", "" },
        { nullptr, nullptr, nullptr, "POSIX", "" },
        { nullptr, "C.UTF-8", nullptr, "ja_JP.UTF-8", "" },
        { nullptr, nullptr, nullptr, "sr_RS.UTF-8@latin", "sr-RS" },
        { nullptr, nullptr, nullptr, nullptr, "" },
    };

    for (const auto& c : cases)
    {
        const std::map<std::string, const char*> env { { "LANGUAGE", c.language }, { "LC_ALL", c.lcAll },
                                                       { "LC_MESSAGES", c.lcMessages }, { "LANG", c.lang } };
        SCOPED_TRACE (std::string ("expecting ") + c.tag);
        // The lookup is passed in, so the process environment is not touched; a name missing from
        // the map, or mapped to nullptr, reads as unset.
        const auto tag = language::preferredLanguageFromEnvironment ([&env] (const char* name) -> const char* {
            const auto it = env.find (name);
            return it != env.end() ? it->second : nullptr;
        });
        EXPECT_EQ (tag, juce::String (c.tag));
    }
}

TEST (Language, FontRuleReadsTheRealEnvironmentAndLeavesTheProcessLocaleAlone)
{
    // Precondition: the test process runs in the C locale, so the check below can tell whether
    // applyFontRule switched it.
    ASSERT_STREQ (std::setlocale (LC_ALL, nullptr), "C");

    {
        // Only LANG is set, and to a C locale, so no language is preferred.
        const ScopedEnvironment env ({ { "LANGUAGE", nullptr }, { "LC_ALL", nullptr }, { "LC_MESSAGES", nullptr }, { "LANG", "C.UTF-8" } });
        EXPECT_EQ (language::preferredLanguage(), juce::String());
        language::applyFontRule();
        EXPECT_STREQ (std::setlocale (LC_ALL, nullptr), "C") << "the host's locale was switched";
    }

    // Taken before the Japanese rule is applied, so it can show afterwards that the default face
    // really changed.
    const auto latinFace = korvel::testing::defaultSansSerifFaceName();
    {
        const ScopedEnvironment env ({ { "LANGUAGE", "ja_JP.UTF-8" }, { "LC_ALL", nullptr } });
        EXPECT_EQ (language::preferredLanguage(), juce::String ("ja-JP"));
        // The rule's effect outlives this scope: the environment is restored when env is
        // destroyed, but the default face stays changed until it is reset at the end of the test.
        language::applyFontRule();
    }

    // This machine has the Linux CJK faces only; the default face is now one of them.
    const auto chosen = language::choose ("ja-JP", juce::Font::findAllTypefaceNames()).sansSerifTypeface;
    ASSERT_TRUE (chosen.isNotEmpty()) << "no CJK face installed (scripts/install-deps.sh installs one)";
    EXPECT_EQ (korvel::testing::defaultSansSerifFaceName(), chosen);
    EXPECT_NE (chosen, latinFace);

    // Clears the default sans-serif face name set by applyFontRule, so later tests in the same
    // process do not inherit the CJK face.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ({});
}

TEST (Language, AboutTextsInEnglishAndJapanese)
{
    const auto en = language::aboutText (false);
    EXPECT_EQ (en.title, "About Korvel");
    // JucePlugin_VersionString is a string literal, joined to the surrounding literals at compile
    // time.
    EXPECT_TRUE (en.message.startsWith ("Version:" JucePlugin_VersionString "\n\nSound design : ")) << en.message;

    auto lines = juce::StringArray::fromLines (en.message);
    // Eight lines: the version, a blank line from the double newline, four credit lines, a blank
    // line, and the last line at index 7, with no trailing newline.
    ASSERT_EQ (lines.size(), 8) << en.message;
    EXPECT_TRUE (lines[3].startsWith ("UI Design : "));
    EXPECT_TRUE (lines[4].startsWith ("Development : "));
    EXPECT_TRUE (lines[5].startsWith ("Distribute : "));
    EXPECT_EQ (lines[6], "");
    EXPECT_FALSE (en.message.endsWith ("\n"));

    const auto ja = language::aboutText (true);
    EXPECT_EQ (ja.title, juce::String (juce::CharPointer_UTF8 ("Korvelについて")));
    lines = juce::StringArray::fromLines (ja.message);
    // The Japanese text has no blank line after the version, so it is one line shorter and its
    // last line sits at index 6.
    ASSERT_EQ (lines.size(), 7) << ja.message;
    EXPECT_EQ (lines[0], "Version:" JucePlugin_VersionString);
    EXPECT_TRUE (lines[1].startsWith (juce::CharPointer_UTF8 ("サウンドデザイン : ")));
    EXPECT_TRUE (lines[2].startsWith (juce::CharPointer_UTF8 ("UIデザイン : ")));
    EXPECT_TRUE (lines[3].startsWith (juce::CharPointer_UTF8 ("開発 : ")));
    EXPECT_TRUE (lines[4].startsWith (juce::CharPointer_UTF8 ("販売 : ")));
    EXPECT_EQ (lines[5], "");
    EXPECT_EQ (juce::StringArray::fromLines (en.message)[7], lines[6]) << "the same copyright line";
}
