// The translation interfaces: ITranslationReceiver (what the readers of
// translation files hand their languages and translations to) and the
// outside faces of the translator, ITranslator and ITranslator2, through
// which modules reach it (the class registry creates them by their IDs).
#pragma once

#include "core/funknown.h"

class ITranslationReceiver
{
public:
	/** Answers of addTranslation. */
	enum : int32
	{
		kTaken = 0,
		kNotTaken = 1,
		kStopReading = 4, ///< the read stops and fails
	};

	virtual ~ITranslationReceiver () = default;
	/** A language of the file: two-letter code and display name. */
	virtual int32 addLanguage (const char8* code, const char16* name) = 0;
	/** A translation of a source text into a language. */
	virtual int32 addTranslation (const char16* key, const char8* language, const char16* text) = 0;
};

class ITranslator : public FUnknown
{
public:
	/** Adds translation data (either file format) without language names;
	 * out (when given) is set to 0. 0 on success, 1 on failure. */
	virtual tresult loadTranslationData (const void* data, int32 size, int32* out) = 0;
	/** Reserved: answers 3. */
	virtual tresult reserved () = 0;
	/** The current two-letter code (or the system language's) into the
	 * buffer, which holds at least 3 bytes; at most 2 characters and a
	 * terminator are written. */
	virtual tresult getLanguage (char8* buffer) = 0;
	/** The translation into the buffer (size units, the last one always 0);
	 * 2 for a null text or buffer or a size of 0. */
	virtual tresult translateInto (const char16* text, char16* buffer, int32 size) = 0;
	/** The translation, or null for a null text. */
	virtual const char16* translateText (const char16* text) = 0;

	static constexpr FUID iid{0xACA41C61, 0xEEA94EFE, 0x9C61A09F, 0xFC185D47};

protected:
	~ITranslator () = default;
};

class ITranslator2 : public ITranslator
{
public:
	/** Loads a module's named resource once per key (the main bundle for
	 * module 0), without language names. 0 on success, 1 on failure. */
	virtual tresult loadTranslationResource (void* module, const char8* name, const char8* key) = 0;

	static constexpr FUID iid{0x43634416, 0x41C14C3B, 0x85593DE8, 0xAA53E652};

protected:
	~ITranslator2 () = default;
};
