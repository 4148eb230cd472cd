#include "Language.h"
#include "support/Typefaces.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <windows.h>

#include <algorithm>
#include <vector>

namespace
{
    juce::String env (const char* name) { return juce::SystemStats::getEnvironmentVariable (name, {}); }

    // Whether a face has its own glyph for every character of a text, as GDI, which draws text
    // on Windows here, sees the face (no fallback to other faces).
    bool hasGlyphs (const juce::String& face, const juce::String& text)
    {
        HDC dc = CreateCompatibleDC (nullptr);
        HFONT font = CreateFontW (-24, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face.toWideCharPointer());
        auto* previous = SelectObject (dc, font);

        wchar_t selected[LF_FACESIZE] = {};
        GetTextFaceW (dc, LF_FACESIZE, selected);
        std::vector<WORD> glyphs ((size_t) text.length());
        const bool all = juce::String (selected) == face
                      && GetGlyphIndicesW (dc, text.toWideCharPointer(), text.length(), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR
                      && std::none_of (glyphs.begin(), glyphs.end(), [] (WORD g) { return g == 0xffff; });

        SelectObject (dc, previous);
        DeleteObject (font);
        DeleteDC (dc);
        return all;
    }
}

// The script runs this under a Japanese and under a Chinese user locale and names the tag the
// system should report.
TEST (WindowsLanguage, FirstPreferredLanguageDecidesTextsAndTypeface)
{
    const auto expected = env ("KORVEL_EXPECTED_LANGUAGE");
    if (expected.isEmpty())
        GTEST_SKIP() << "run by tests/windows/wine-checks.sh with a user locale set";

    const auto tag = korvel::language::preferredLanguage();
    EXPECT_EQ (tag, expected);

    const bool japanese = expected.startsWith ("ja");
    EXPECT_EQ (korvel::language::usesJapaneseTexts (tag), japanese);
    EXPECT_EQ (korvel::language::aboutText (japanese).title, japanese ? juce::String (juce::CharPointer_UTF8 ("Korvel\xe3\x81\xab\xe3\x81\xa4\xe3\x81\x84\xe3\x81\xa6"))
                                                                      : juce::String ("About Korvel"));

    const auto before = korvel::testing::defaultSansSerifFaceName();
    korvel::language::applyFontRule();
    const auto face = korvel::testing::defaultSansSerifFaceName();
    ASSERT_NE (face, before) << "no CJK face was found among " << juce::Font::findAllTypefaceNames().joinIntoString (", ");
    EXPECT_EQ (face, korvel::language::choose (tag, juce::Font::findAllTypefaceNames()).sansSerifTypeface);

    // The face has the script's glyphs and the Latin letters the window texts mix in; a
    // Latin-only face, for contrast, lacks them.
    const auto sample = juce::String (juce::CharPointer_UTF8 (japanese ? "Web\xe3\x82\xb5\xe3\x82\xa4\xe3\x83\x88\xe3\x81\x8b\xe3\x82\x89"
                                                                       : "Korvel\xe6\x96\xb0\xe7\x89\x88\xe6\x9c\xac"));
    EXPECT_TRUE (hasGlyphs (face, sample)) << face;
    EXPECT_FALSE (hasGlyphs ("Tahoma", sample));
}

// Loopback HTTPS servers started by the script, inside a mount namespace where its throw-away
// certificate authority is trusted; the untrusted one presents a certificate nobody vouches for.
TEST (WindowsUpdateCheck, AsksThroughTheSystemClientWithTheCertificateVerified)
{
    const auto newer = env ("KORVEL_TEST_SERVER_202"), current = env ("KORVEL_TEST_SERVER_200");
    const auto untrusted = env ("KORVEL_TEST_SERVER_UNTRUSTED");
    if (newer.isEmpty() || current.isEmpty() || untrusted.isEmpty())
        GTEST_SKIP() << "run by tests/windows/wine-checks.sh with its loopback servers";

    const auto newerAnswer = korvel::update::askServer (korvel::update::requestUrl (newer));
    ASSERT_TRUE (newerAnswer.has_value());
    EXPECT_TRUE (*newerAnswer);

    const auto currentAnswer = korvel::update::askServer (korvel::update::requestUrl (current));
    ASSERT_TRUE (currentAnswer.has_value());
    EXPECT_FALSE (*currentAnswer);

    EXPECT_FALSE (korvel::update::askServer (korvel::update::requestUrl (untrusted)).has_value())
        << "a certificate from an unknown authority must be refused";

    // What the server saw: one form POST with the version.
    const juce::File log (env ("KORVEL_TEST_SERVER_202_LOG"));
    const auto request = juce::JSON::parse (log.loadFileAsString().upToFirstOccurrenceOf ("\n", false, false));
    EXPECT_EQ (request["method"].toString(), "POST");
    EXPECT_EQ (request["path"].toString(), "/korvel_update.php");
    EXPECT_EQ (request["body"].toString(), "v=" JucePlugin_VersionString);
    EXPECT_EQ (request["contentType"].toString(), "application/x-www-form-urlencoded");
}
