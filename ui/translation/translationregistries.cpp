/*
 * Keeps two process-wide lists whose members enter in their constructors and leave in their
 * destructors, and checks translation data for mismatched format specifiers. Registering may build
 * a list through makeSingleton; finding, notifying and leaving ask with create false and do
 * without one. The lists hold bare pointers and own nothing, so the destructors are what keeps the
 * entries valid. checkTranslationData passes the shared checker to parseTranslationData as
 * receiver, then reads its flag.
 */
#include "ui/translation/translationregistries.h"

#include "core/fstring.h"
#include "core/singleton.h"
#include "objects/cmcontainer.h"
#include "ui/translation/translationreader.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cstring>

MetaClass LanguageDependents::metaClass ("LanguageDependents", nullptr, nullptr, nullptr, 0);
MetaClass TranslationFilters::metaClass ("TranslationFilters", nullptr, nullptr, nullptr, 0);

namespace
{

LanguageDependents* dependentsList = nullptr;
TranslationFilters* filtersList = nullptr;

// Once singletonsReleased is true an empty slot stays empty, so a static object made or destroyed
// late in the exit gets null and callers must test for it. The slot's own address is registered,
// so the slot has to outlive the singletons, as the two pointers above do.
template <class T> T* makeSingleton (T*& slot, bool create)
{
	if (!slot && create && !singletonsReleased ())
	{
		slot = new T;
		registerSingleton (reinterpret_cast<FObject**> (&slot));
	}
	return slot;
}

} // namespace

//------------------------------------------------------------------------
ILanguageDependent::ILanguageDependent ()
{
	if (LanguageDependents* list = LanguageDependents::instance ())
		list->add (this);
}

// Delegates so that a copy is listed under its own address; a defaulted copy constructor would
// leave it unlisted.
ILanguageDependent::ILanguageDependent (const ILanguageDependent&) : ILanguageDependent () {}

ILanguageDependent::~ILanguageDependent ()
{
	if (LanguageDependents* list = LanguageDependents::instance (false))
		list->remove (this);
}

LanguageDependents* LanguageDependents::instance (bool create)
{
	return makeSingleton (dependentsList, create);
}

void LanguageDependents::notifyAll ()
{
	LanguageDependents* list = instance (false);
	if (!list)
		return;
	// A copy: a dependent may come or go while the others are told.
	std::vector<ILanguageDependent*> pass (list->members);
	// Each pointer is looked up in the live list before use, since an earlier languageChanged may
	// have destroyed its object. If A, B and C are listed and A deletes B, B is skipped and C is
	// still told; a D made by A waits for the next call.
	for (ILanguageDependent* dependent : pass)
		if (std::find (list->members.begin (), list->members.end (), dependent) != list->members.end ())
			dependent->languageChanged ();
}

void LanguageDependents::add (ILanguageDependent* dependent)
{
	members.push_back (dependent);
}

void LanguageDependents::remove (ILanguageDependent* dependent)
{
	auto it = std::find (members.begin (), members.end (), dependent);
	if (it != members.end ())
		members.erase (it);
}

//------------------------------------------------------------------------
IRealtimeTranslatorBlacklist::IRealtimeTranslatorBlacklist ()
{
	if (TranslationFilters* list = TranslationFilters::instance ())
		list->add (this);
}

IRealtimeTranslatorBlacklist::~IRealtimeTranslatorBlacklist ()
{
	if (TranslationFilters* list = TranslationFilters::instance (false))
		list->remove (this);
}

TranslationFilters* TranslationFilters::instance (bool create)
{
	return makeSingleton (filtersList, create);
}

IRealtimeTranslatorBlacklist* TranslationFilters::findFilter (const char8* name)
{
	TranslationFilters* list = instance (false);
	if (!list || !name)
		return nullptr;
	for (IRealtimeTranslatorBlacklist* filter : list->filters)
	{
		const char8* filterName = filter->getName ();
		if (filterName && std::strcmp (filterName, name) == 0)
			return filter;
	}
	return nullptr;
}

bool TranslationFilters::collect (const char8* name, CmContainer& list)
{
	IRealtimeTranslatorBlacklist* filter = findFilter (name);
	return filter && filter->collect (list);
}

void TranslationFilters::add (IRealtimeTranslatorBlacklist* filter)
{
	filters.push_back (filter);
}

void TranslationFilters::remove (IRealtimeTranslatorBlacklist* filter)
{
	auto it = std::find (filters.begin (), filters.end (), filter);
	if (it != filters.end ())
		filters.erase (it);
}

//------------------------------------------------------------------------
UTranslationChecker& UTranslationChecker::instance ()
{
	static UTranslationChecker checker;
	checker.mismatch = false;
	return checker;
}

int32 UTranslationChecker::addTranslation (const char16* key, const char8* language, const char16* text)
{
	if (!key || !text)
		return kTaken;
	if (text[0] == '=' && text[1] == 0)
		return kTaken;
	const char16* searchFrom = text;
	// Pairs the percent signs of key and text in order. With key "%d of %s" and text "%d von %d"
	// the first pair agrees on d; the second compares s with d and stops the reading.
	for (const char16* k = key; *k; k++)
	{
		if (*k != '%')
			continue;
		char16 keyNext = k[1];
		const char16* found = nullptr;
		for (const char16* t = searchFrom; *t; t++)
			if (*t == '%')
			{
				found = t;
				break;
			}
		char16 textNext = found ? found[1] : 0;
		searchFrom = found ? found + 1 : text;
		bool letter = (keyNext >= 'a' && keyNext <= 'z') || (keyNext >= 'A' && keyNext <= 'Z');
		// Only a letter after the key's sign counts, so "50% off" demands nothing. When the text
		// has no sign left, textNext is 0, which differs from any letter.
		if (keyNext != textNext && letter)
		{
			mismatch = true;
			return kStopReading;
		}
		if (!keyNext)
			break;
	}
	return kTaken;
}

//------------------------------------------------------------------------
bool UTranslator::checkTranslationData (const void* data, int32 size, String& errorText, int32& errorLine)
{
	UTranslationChecker& checker = UTranslationChecker::instance ();
	TranslationReadRequest request;
	request.receiver = &checker;
	request.data = data;
	request.size = size;
	request.takeLanguageNames = true;
	errorLine = 0;
	errorText.assign ("");
	if (parseTranslationData (request, false))
		return true;
	errorLine = request.errorLine;
	// A stop by the checker and a reader error both end up here; the flag picks the message.
	if (checker.hasMismatch ())
		errorText.format ("printf mismatch at line %d", (int)errorLine);
	else
		errorText.assign (request.errorText);
	return false;
}
