#include "Language.h"
#include "support/Typefaces.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    juce::String env (const char* name) { return juce::SystemStats::getEnvironmentVariable (name, {}); }

    // The pixels a text leaves when drawn in a face: a face without the text's glyphs draws
    // boxes or nothing, which differ from the glyphs themselves.
    juce::Image drawn (const juce::String& text, const juce::String& face)
    {
        juce::Image image (juce::Image::RGB, 160, 40, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (korvel::testing::fontNamed (face, 24.0f));
        g.drawText (text, image.getBounds(), juce::Justification::centredLeft);
        return image;
    }

    int inkedPixels (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return count;
    }
}

// The script runs this under a Japanese and under a Chinese user locale and names the tag the
// system should report.
TEST (WindowsLanguage, FirstPreferredLanguageDecidesTextsAndTypeface)
{
    const auto expected = env ("KORVEL_EXPECTED_LANGUAGE");
    if (expected.isEmpty())
        GTEST_SKIP() << "run by scripts/windows/test.sh with a user locale set";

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

    // The face really draws the script: its glyphs differ from the boxes that a Latin-only face
    // leaves for the same text.
    const auto sample = juce::String (juce::CharPointer_UTF8 (japanese ? "\xe6\x96\xb0\xe3\x81\x97\xe3\x81\x84" : "\xe6\x96\xb0\xe7\x89\x88\xe6\x9c\xac"));
    const auto inCjkFace = drawn (sample, face);
    const auto inLatinFace = drawn (sample, "Tahoma");
    EXPECT_GT (inkedPixels (inCjkFace), 30);
    EXPECT_NE (inkedPixels (inCjkFace), inkedPixels (inLatinFace));
}

// Loopback HTTPS servers started by the script, inside a mount namespace where its throw-away
// certificate authority is trusted; the untrusted one presents a certificate nobody vouches for.
TEST (WindowsUpdateCheck, AsksThroughTheSystemClientWithTheCertificateVerified)
{
    const auto newer = env ("KORVEL_TEST_SERVER_202"), current = env ("KORVEL_TEST_SERVER_200");
    const auto untrusted = env ("KORVEL_TEST_SERVER_UNTRUSTED");
    if (newer.isEmpty() || current.isEmpty() || untrusted.isEmpty())
        GTEST_SKIP() << "run by scripts/windows/test.sh with its loopback servers";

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
