#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The user's preferred language, and what follows from it: Japanese or English window texts, and
// a default sans-serif face that has the glyphs of Japanese and Chinese systems.
namespace korvel::language
{
    // The first preferred language as a tag such as "ja-JP", "zh-Hans-CN" or "en-US"; empty when
    // the user has none. Read afresh at every call: on macOS and Windows from the system's list
    // of preferred languages, elsewhere from the environment (below).
    juce::String preferredLanguage();

    // The same, from POSIX-style environment values (what Linux desktops set): the first entry of
    // LANGUAGE, else the first of LC_ALL, LC_MESSAGES and LANG that is set. The C and POSIX
    // locales give the empty tag. `lookup` returns the variable's value or null.
    juce::String preferredLanguageFromEnvironment (const std::function<const char* (const char*)>& lookup);

    // A locale name such as "ja_JP.UTF-8@euro" as a language tag ("ja-JP"); "C" and "POSIX" give "".
    juce::String tagFromLocaleName (const juce::String& localeName);

    // Japanese window texts when the tag begins with "ja" (so "jam" counts too), else English.
    bool usesJapaneseTexts (const juce::String& languageTag);

    struct Choice
    {
        bool japaneseTexts = false;
        juce::String sansSerifTypeface;   // empty: leave the default face as it is
    };

    // The texts as usesJapaneseTexts says. The face for "zh" is "PingFang SC" and for "ja"
    // "Arial Unicode MS", each only when installed; otherwise the first installed face of a list of
    // CJK faces that Windows and Linux systems carry, and none at all when nothing fits, because
    // a face name that does not exist draws no text.
    Choice choose (const juce::String& languageTag, const juce::StringArray& installedTypefaces);

    // Picks the face for the user's language and makes it the default sans-serif typeface of the
    // application's default look-and-feel. Process-wide, and it stays after the editor closes.
    void applyFontRule();

    struct AboutText
    {
        juce::String title, message;
    };

    // Title and message of the About window.
    AboutText aboutText (bool japanese);

    struct UpdateAlertText
    {
        juce::String title, message, yes, no;
    };

    // Texts of the alert that offers a newer version.
    UpdateAlertText updateAlertText (bool japanese);
}
