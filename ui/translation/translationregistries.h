// The registries the live-translation tool works with, and the checker of
// translation data. Objects whose shown texts depend on the language
// register as ILanguageDependent (told to fetch their texts again after
// translations changed); filters naming texts live translation must leave
// alone register as IRealtimeTranslatorBlacklist (static objects that stay
// listed until exit). Both lists are made on first use and released at exit
// with the other singletons; after that registering does nothing. Main
// thread.
#pragma once

#include "core/fobject.h"
#include "ui/translation/itranslator.h"

#include <vector>

class CmContainer;
class String;

class ILanguageDependent
{
public:
	/** Registers with LanguageDependents. */
	ILanguageDependent ();
	ILanguageDependent (const ILanguageDependent&);
	ILanguageDependent& operator= (const ILanguageDependent&) { return *this; }
	/** Leaves LanguageDependents. */
	virtual ~ILanguageDependent ();
	virtual void languageChanged () = 0;
};

class LanguageDependents : public FObject
{
public:
	DECLARE_FCLASS (LanguageDependents, FObject)

	/** The list; null once singletons were released (or when create is false
	 * and it does not exist). */
	static LanguageDependents* instance (bool create = true);
	/** Every member's languageChanged, in registration order. */
	static void notifyAll ();

	void add (ILanguageDependent* dependent);
	void remove (ILanguageDependent* dependent);
	int32 count () const { return (int32)members.size (); }

private:
	std::vector<ILanguageDependent*> members;
};

class IRealtimeTranslatorBlacklist
{
public:
	/** Registers with TranslationFilters for good. */
	IRealtimeTranslatorBlacklist ();
	virtual ~IRealtimeTranslatorBlacklist ();
	virtual const char8* getName () = 0;
	/** A display title; true. */
	virtual bool getTitle (String& title) = 0;
	/** Adds the texts live translation must leave alone; true when there
	 * are any. */
	virtual bool collect (CmContainer& list) = 0;
};

class TranslationFilters : public FObject
{
public:
	DECLARE_FCLASS (TranslationFilters, FObject)

	static TranslationFilters* instance (bool create = true);
	/** The first filter of that name, or null. */
	static IRealtimeTranslatorBlacklist* findFilter (const char8* name);
	/** The named filter's texts; false without such a filter. */
	static bool collect (const char8* name, CmContainer& list);

	void add (IRealtimeTranslatorBlacklist* filter);
	void remove (IRealtimeTranslatorBlacklist* filter);
	int32 count () const { return (int32)filters.size (); }

private:
	std::vector<IRealtimeTranslatorBlacklist*> filters;
};

/** Reads translation data like the translator and stops at the first
 * translation whose format specifiers ('%' and the letter after it) do not
 * match those of its source text. */
class UTranslationChecker : public ITranslationReceiver
{
public:
	/** The process-wide checker, its mismatch flag cleared. */
	static UTranslationChecker& instance ();

	int32 addLanguage (const char8* code, const char16* name) override { return kTaken; }
	/** 4 (stop) on a mismatch, else 0. */
	int32 addTranslation (const char16* key, const char8* language, const char16* text) override;

	bool hasMismatch () const { return mismatch; }
	void clearMismatch () { mismatch = false; }

private:
	bool mismatch = false;
};
