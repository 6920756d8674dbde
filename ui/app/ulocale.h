// ULocale: the process-wide record of the user-interface language, an index
// into a fixed table of 50 languages with their codes and English names.
#pragma once

#include "core/ftypes.h"

class ULocale
{
public:
	static constexpr int32 kNumLanguages = 50;
	enum : int32
	{
		kEnglish = 0,
		kGerman = 1,
		kFrench = 2,
		kJapanese = 3,
		kChinese = 9,
		kKorean = 17,
	};

	/** The record, made zeroed on first use. Main thread. */
	static ULocale& instance ();

	/** The fixed language when one is set, else the detected one (detection
	 * runs on first use). */
	int32 getLanguage ();
	/** Fixes the language; it then wins over detection. */
	void setLanguage (int32 index);

	/** Detection, once: the last of the platform's preferred localizations
	 * that matches a language's English name or its alternative code decides;
	 * then the process-wide 8-bit encoding is set (Shift-JIS for Japanese,
	 * Mac Roman otherwise). */
	void detectLanguage ();
	/** The matching step of detection on a given list. */
	void detectLanguage (const char16* const* preferred, int32 count);
	bool isDetected () const { return detected; }

	/** The table's 8-bit code; "us" for an index outside the table. */
	static const char8* getLanguageCode (int32 index);
	/** The English name, widened; null outside the table. */
	static const char16* getLanguageName (int32 index);
	/** The index of the code; 0 when it is not in the table. */
	static int32 findLanguageCode (const char8* code);
	/** The index of the English name; 0 when absent. */
	static int32 findLanguageName (const char16* name);
	/** Japanese, Chinese and Korean. */
	static bool isDoubleByteLanguage (int32 index);
	/** Whether the byte starts a double-byte character in that language. */
	static bool isLeadByte (int32 index, uint8 byte);
	/** 0 for the "U.S." system, 1 for "Metric" (both without case), -1
	 * otherwise or without a locale. */
	static int32 getMeasurementSystem ();

	/** For tests: back to the state of first use. */
	void reset ();

private:
	int32 detectedLanguage = 0;
	int32 fixedLanguage = 0;
	bool detected = false;
	bool fixed = false;
};
