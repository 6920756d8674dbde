// UTranslator: the process-wide translator. Every text the user interface
// shows is written in American English and passes through it: it holds the
// languages the translation file offers, the dictionary of the current
// language (source text to translation), and the American-English texts of
// keys whose base text differs from the key. The user's choice lives in the
// two-byte file "lang.cfg" in the settings folder and takes effect at the
// next start. Translated literals are filled once per literal
// (getTranslatedLiteral) and never re-translated.
//
// A missing translation gives the source text (null only for translators
// with null-for-missing set, the live-translation tool's).
//
// Main thread; no lock. Not reference counted.
#pragma once

#include "core/fstring.h"
#include "ui/translation/itranslator.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class UTranslator : public ITranslationReceiver, public ITranslator2
{
public:
	static constexpr int32 kBucketCount = 2048;
	static constexpr int32 kHashedUnits = 30;
	static constexpr int32 kPoolBlockSize = 40960;
	/** The tag of the language preference's value. */
	static constexpr int32 kLanguagePreferenceTag = 1000;

	/** The first translator made becomes the process-wide one. */
	UTranslator ();
	~UTranslator () override;
	UTranslator (const UTranslator&) = delete;
	UTranslator& operator= (const UTranslator&) = delete;

	/** The process-wide translator (null when there is none). */
	static UTranslator* instance ();
	/** Replaces the process-wide translator (the live-translation tool, tests)
	 * and answers the one before. */
	static UTranslator* setInstance (UTranslator* translator);

	//--- ITranslationReceiver
	/** A language whose code agrees in its first two characters with a
	 * listed one is not added again. 0. */
	int32 addLanguage (const char8* code, const char16* name) override;
	/** Keeps translations of the current language (first entry of a key
	 * wins; "=" stands for the key) and base texts ("us") that differ from
	 * their key. 0 taken, 1 not. */
	int32 addTranslation (const char16* key, const char8* language, const char16* text) override;

	//--- FUnknown, ITranslator, ITranslator2
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	tresult loadTranslationData (const void* data, int32 size, int32* out) override;
	tresult reserved () override { return kNotImplemented; }
	tresult getLanguage (char8* buffer) override;
	tresult translateInto (const char16* text, char16* buffer, int32 size) override;
	const char16* translateText (const char16* text) override { return text ? translate (text) : nullptr; }
	tresult loadTranslationResource (void* module, const char8* name, const char8* key) override;

	//--- Lookup
	/** The translation; the text itself when inactive, disabled or missing
	 * (null when missing under null-for-missing); null for null. */
	const char16* translate (const char16* text);
	/** The source of a translated text, or null (null when disabled). */
	const char16* findSource (const char16* translated);
	/** (source, translation) pairs whose source begins with the text; null
	 * when there are none. The caller owns the result. */
	std::vector<std::pair<const char16*, const char16*>>* findEntriesByPrefix (const char16* prefix);

	//--- Start-up and the language choice
	/** Reads "lang.cfg", loads "translation.xml" and selects the language;
	 * a disabled translator loads nothing and answers every lookup with its
	 * input. */
	void initialize (bool disabled);
	/** Active with that code (copied); loads "translation.xml". */
	void loadLanguage (const char8* code);
	/** Active with that code (copied); with a path, loads that file. */
	void setLanguage (const char8* code, const char8* path);
	/** The user's choice: writes the code to "lang.cfg" and tells the user
	 * to restart; when the file cannot be written, says so instead. Nothing
	 * for the language in use, an index outside the list, or when disabled.
	 * True when the choice was saved. */
	bool switchLanguage (int32 index);
	/** The current code, or the system language's when none is set. */
	const char8* getLanguageCode ();
	int32 getLanguageCount () const { return (int32)languages.size (); }
	const char8* getLanguageCodeAt (int32 index) const;
	const char16* getLanguageNameAt (int32 index) const;
	/** The current code's index in the list; 0 when it is not listed. */
	int32 getCurrentLanguageIndex ();
	bool hasTranslations () const { return entryCount > 0; }
	int32 countTranslations () const { return entryCount; }

	bool isActive () const { return active; }
	bool isDisabled () const { return disabled; }
	void setNullForMissing (bool on) { nullForMissing = on; }

	/** Loads translation data from memory, a file (native path) or nothing
	 * when disabled; reader errors are shown in an alert when asked. */
	bool loadFromMemory (const void* data, int32 size, bool takeLanguageNames, bool showAlerts);
	bool loadFromFile (const char8* path, bool takeLanguageNames, bool showAlerts);

	/** Checks translation data: true when every translation's format
	 * specifiers match its source; else the line and the error text. */
	static bool checkTranslationData (const void* data, int32 size, String& errorText, int32& errorLine);

	/** The hash of a text over at most its first 30 units. */
	static uint32 hashText (const char16* text);

	/** Whether the live-translation tool runs (no restart alert then); the
	 * tool sets it while it is installed. */
	static void setLiveTranslationActive (bool active);
	static bool isLiveTranslationActive ();

	/** The native path of "lang.cfg" in the settings folder; false when the
	 * folder is unknown. */
	static bool getLanguageFilePath (String& path);

private:
	struct Entry
	{
		const char16* key;
		const char16* text;
	};
	std::vector<std::vector<Entry>> buckets;
	int32 entryCount = 0;
	std::vector<std::pair<const char8*, const char16*>> languages;
	std::vector<Entry> baseTexts;
	const char8* currentCode = nullptr;
	char8 codeBuffer[3] = {0, 0, 0};
	std::vector<std::unique_ptr<char[]>> pool;
	std::vector<size_t> poolFill;
	std::vector<size_t> poolSize;
	bool active = false;
	bool disabled = false;
	bool nullForMissing = false;
	std::vector<std::string> loadedKeys;

	void* allocate (size_t bytes);
	const char16* keep (const char16* text);
	const char8* keep (const char8* text);
	const char16* lookup (const char16* key) const;
	void clearDictionary ();
	/** The code, copied into the code buffer (at most two characters). */
	void setCurrentCode (const char8* code);
	bool loadTranslationFile (bool takeLanguageNames);
	void selectLanguage ();
	void addLanguagePreference ();
};

/** The translated text of a 16-bit source (the process-wide translator's
 * translate; the source itself without a translator). */
const char16* translateText16 (const char16* text);
