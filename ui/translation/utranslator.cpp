/*
 * Looks up interface texts in a dictionary filled from translation data, and picks, stores and
 * reports the user's language. Loading runs from a file or memory block through
 * parseTranslationData, which calls back addLanguage and addTranslation on the translator. The
 * language code must be set before loading, because addTranslation keeps entries by comparing with
 * it. Kept texts are copied into a pool that lives as long as the translator, so pointers from a
 * lookup outlast a cleared dictionary. Callers reach the current translator through one
 * process-wide pointer, which setInstance can swap.
 */
#include "ui/translation/utranslator.h"

#include "components/applicationservices.h"
#include "core/buffer.h"
#include "core/classfactory.h"
#include "storage/attributefiles.h"
#include "storage/fnpath.h"
#include "storage/syssafefile.h"
#include "ui/app/uiservices.h"
#include "ui/app/ulocale.h"
#include "ui/translation/translationreader.h"
#include "values/ustringvalue.h"

#include <algorithm>
#include <cstring>

namespace
{

UTranslator* processTranslator = nullptr;
bool liveTranslationActive = false;

int32 length16 (const char16* text)
{
	int32 n = 0;
	while (text[n])
		n++;
	return n;
}

// The loop ends at the first difference or at the end of a, so the last comparison is true only
// when both texts ended together: "ab" against "abc" compares 0 with c.
bool equal16 (const char16* a, const char16* b)
{
	while (*a && *a == *b)
		a++, b++;
	return *a == *b;
}

// A text shorter than the prefix ends the loop at its terminator, which differs from the prefix's
// unit, so nothing behind it is read.
bool startsWith16 (const char16* text, const char16* prefix)
{
	while (*prefix)
		if (*text++ != *prefix++)
			return false;
	return true;
}

// The class records take this function and not an object: they are built before theTranslator
// further down, and asking at call time also follows a swap by setInstance.
FUnknown* processTranslatorFace ()
{
	return processTranslator ? static_cast<ITranslator2*> (processTranslator) : nullptr;
}

// Modules reach the translator through the class registry by either
// interface ID.
MetaClass translatorRecord (nullptr, processTranslatorFace, ITranslator::iid, nullptr, 0);
MetaClass translator2Record (nullptr, processTranslatorFace, ITranslator2::iid, nullptr, 0);

} // namespace

const char16* translateText16 (const char16* text)
{
	UTranslator* translator = UTranslator::instance ();
	return translator ? translator->translate (text) : text;
}

//------------------------------------------------------------------------
UTranslator::UTranslator () : buckets ((size_t)kBucketCount)
{
	// Only the first translator takes the pointer and the literal hook; later ones leave both
	// alone, and the destructor gives them up only if the pointer is still its own. The pointer is
	// a constant-initialized static, so this test also holds during static construction.
	if (!processTranslator)
	{
		processTranslator = this;
		setLiteralTranslation (translateText16);
	}
}

UTranslator::~UTranslator ()
{
	if (processTranslator == this)
	{
		processTranslator = nullptr;
		setLiteralTranslation (nullptr);
	}
}

UTranslator* UTranslator::instance ()
{
	return processTranslator;
}

UTranslator* UTranslator::setInstance (UTranslator* translator)
{
	return std::exchange (processTranslator, translator);
}

void UTranslator::setLiveTranslationActive (bool on)
{
	liveTranslationActive = on;
}

bool UTranslator::isLiveTranslationActive ()
{
	return liveTranslationActive;
}

// Each step is reduced modulo the bucket count, so the result is a valid bucket index and the sum
// cannot overflow 32 bits. For "ab": a gives 97, then 98 + 63 * 97 = 6209, and 6209 % 2048 = 65.
// Texts that agree in their first 30 units share a bucket, which is why lookup compares the whole
// key.
uint32 UTranslator::hashText (const char16* text)
{
	uint32 h = 0;
	for (int32 i = 0; i < kHashedUnits && text[i]; i++)
		h = ((uint32)text[i] + 63u * h) % (uint32)kBucketCount;
	return h;
}

//------------------------------------------------------------------------
// The text pool
//------------------------------------------------------------------------
void* UTranslator::allocate (size_t bytes)
{
	// 16-bit texts stay aligned.
	bytes = (bytes + 1) & ~(size_t)1;
	// Only the last block is filled. With 40950 of 40960 bytes used, a request for 20 opens a new
	// block and the 10 left over stay unused; a request above the block size gets a block of its
	// own size. Growing the vector moves the block pointers, not the blocks, so earlier results
	// stay valid.
	if (pool.empty () || poolSize.back () - poolFill.back () < bytes)
	{
		size_t size = std::max ((size_t)kPoolBlockSize, bytes);
		pool.emplace_back (new char[size]);
		poolFill.push_back (0);
		poolSize.push_back (size);
	}
	void* at = pool.back ().get () + poolFill.back ();
	poolFill.back () += bytes;
	return at;
}

// Copies the text with its terminator, so an entry does not depend on the storage of the data it
// was read from.
const char16* UTranslator::keep (const char16* text)
{
	size_t units = (size_t)length16 (text) + 1;
	auto* copy = static_cast<char16*> (allocate (units * sizeof (char16)));
	std::memcpy (copy, text, units * sizeof (char16));
	return copy;
}

const char8* UTranslator::keep (const char8* text)
{
	size_t bytes = std::strlen (text) + 1;
	auto* copy = static_cast<char8*> (allocate (bytes));
	std::memcpy (copy, text, bytes);
	return copy;
}

//------------------------------------------------------------------------
// The receiver
//------------------------------------------------------------------------
int32 UTranslator::addLanguage (const char8* code, const char16* name)
{
	if (!code || !name)
		return kTaken;
	for (auto& listed : languages)
		if (std::strncmp (listed.first, code, 2) == 0)
			return kTaken;
	// Copied only after the duplicate test, since the pool cannot give back single texts.
	const char16* keptName = keep (name);
	const char8* keptCode = keep (code);
	languages.emplace_back (keptCode, keptName);
	return kTaken;
}

const char16* UTranslator::lookup (const char16* key) const
{
	for (const Entry& entry : buckets[hashText (key)])
		if (equal16 (entry.key, key))
			return entry.text;
	return nullptr;
}

int32 UTranslator::addTranslation (const char16* key, const char8* language, const char16* text)
{
	if (!key || !language || !text)
		return kNotTaken;
	bool sameAsKey = text[0] == '=' && text[1] == 0;
	// Entries of the current language go into the dictionary. This test comes before the one for
	// the base language, so when the base language is the current one its entries land here and
	// not in baseTexts.
	if (currentCode && std::strcmp (language, currentCode) == 0)
	{
		if (lookup (key))
			return kNotTaken;
		const char16* keptKey = keep (key);
		// An entry of "=" is stored with the key as its text instead of being dropped. translate
		// then finds it and stops there; otherwise it could go on to baseTexts and show the
		// American wording for a key that this language wants unchanged.
		const char16* keptText = sameAsKey ? keptKey : keep (text);
		buckets[hashText (keptKey)].push_back ({keptKey, keptText});
		entryCount++;
		return kTaken;
	}
	if (std::strcmp (language, ULocale::getLanguageCode (0)) == 0)
	{
		// A base text equal to its key would only repeat what translate falls back to by default.
		if (sameAsKey || equal16 (text, key))
			return kNotTaken;
		const char16* keptKey = keep (key);
		baseTexts.push_back ({keptKey, keep (text)});
		return kTaken;
	}
	return kNotTaken;
}

// The pool is left alone: translated texts already handed out, the language list and baseTexts
// still point into it.
void UTranslator::clearDictionary ()
{
	for (auto& bucket : buckets)
		bucket.clear ();
	entryCount = 0;
}

//------------------------------------------------------------------------
// FUnknown and the outside faces
//------------------------------------------------------------------------
tresult UTranslator::queryInterface (const TUID _iid, void** obj)
{
	// The same ITranslator2 pointer answers all three IDs. No reference is counted, so the caller
	// must not expect this pointer to keep the translator alive.
	if (FUnknown::iid.equals (_iid) || ITranslator::iid.equals (_iid) || ITranslator2::iid.equals (_iid))
	{
		*obj = static_cast<ITranslator2*> (this);
		return kResultOk;
	}
	*obj = nullptr;
	return kNoInterface;
}

tresult UTranslator::loadTranslationData (const void* data, int32 size, int32* out)
{
	if (out)
		*out = 0;
	return loadFromMemory (data, size, false, true) ? kResultOk : kResultFalse;
}

tresult UTranslator::getLanguage (char8* buffer)
{
	if (!buffer)
		return kResultOk;
	const char8* code = getLanguageCode ();
	// At most two characters and a terminator: the caller's buffer holds 3.
	size_t n = code ? strnlen (code, 2) : 0;
	if (n)
		std::memcpy (buffer, code, n);
	buffer[n] = 0;
	return kResultOk;
}

tresult UTranslator::translateInto (const char16* text, char16* buffer, int32 size)
{
	if (!text || !buffer || size <= 0)
		return kInvalidArgument;
	const char16* result = translate (text);
	int32 n = 0;
	// The size counts 16-bit units including the terminator: with size 4, "Datei" becomes "Dat". A
	// null result gives an empty text and still kResultOk.
	if (result)
		for (; n < size - 1 && result[n]; n++)
			buffer[n] = result[n];
	buffer[n] = 0;
	buffer[size - 1] = 0;
	return kResultOk;
}

tresult UTranslator::loadTranslationResource (void* module, const char8* name, const char8* key)
{
	// A key that was loaded before is answered at once, without reading the file again. Keys are
	// recorded only after a successful load, so a failed one can be tried again.
	if (key && *key && std::find (loadedKeys.begin (), loadedKeys.end (), key) != loadedKeys.end ())
		return kResultOk;
	// Only a null module is served, which stands for the main bundle.
	if (disabled || !name || !*name || module)
		return kResultFalse;
	// The main bundle's resources lie in "Resources" inside the program's
	// folder of its own files.
	String folder;
	if (!wellKnownFolderPath (FNPath::kContentsFolder, folder))
		return kResultFalse;
	String path (folder);
	path.append ("/Resources/").append (name);
	if (!loadFromFile (path.text8 (), false, true))
		return kResultFalse;
	if (key && *key)
		loadedKeys.emplace_back (key);
	return kResultOk;
}

//------------------------------------------------------------------------
// Lookup
//------------------------------------------------------------------------
const char16* UTranslator::translate (const char16* text)
{
	if (!text)
		return nullptr;
	// The result may be the argument itself, so a caller must not assume that it outlives the text
	// passed in.
	if (!processTranslator || !active)
		return text;
	if (!disabled)
	{
		if (entryCount > 0)
			if (const char16* found = lookup (text))
				return found;
		// Reached when the current language lacks the text: the American wording comes before the
		// bare key. This is a linear search, and the first entry of a key wins.
		for (const Entry& entry : baseTexts)
			if (equal16 (entry.key, text))
				return entry.text;
	}
	return nullForMissing ? nullptr : text;
}

// Walks the whole dictionary, since the buckets are ordered by key. If several keys share a
// translation, the first in bucket order is returned, which need not be the first in the file.
// Base texts are not searched.
const char16* UTranslator::findSource (const char16* translated)
{
	if (!translated || disabled)
		return nullptr;
	for (auto& bucket : buckets)
		for (const Entry& entry : bucket)
			if (equal16 (entry.text, translated))
				return entry.key;
	return nullptr;
}

std::vector<std::pair<const char16*, const char16*>>* UTranslator::findEntriesByPrefix (const char16* prefix)
{
	if (!prefix)
		return nullptr;
	auto* found = new std::vector<std::pair<const char16*, const char16*>>;
	// The hash of a prefix says nothing about the bucket of the full key, so every bucket is read.
	// An empty prefix matches all entries. The pairs point into the pool, so deleting the vector
	// frees no text.
	for (auto& bucket : buckets)
		for (const Entry& entry : bucket)
			if (startsWith16 (entry.key, prefix))
				found->emplace_back (entry.key, entry.text);
	if (found->empty ())
	{
		delete found;
		return nullptr;
	}
	return found;
}

//------------------------------------------------------------------------
// Loading
//------------------------------------------------------------------------
bool UTranslator::loadFromMemory (const void* data, int32 size, bool takeLanguageNames, bool showAlerts)
{
	if (disabled || !data || size <= 0)
		return false;
	TranslationReadRequest request;
	request.receiver = this;
	request.data = data;
	request.size = size;
	request.takeLanguageNames = takeLanguageNames;
	return parseTranslationData (request, showAlerts);
}

bool UTranslator::loadFromFile (const char8* path, bool takeLanguageNames, bool showAlerts)
{
	if (disabled || !path)
		return false;
	Buffer contents;
	if (SysSafeFile::readContents (path, contents) != 0 || contents.getFillSize () == 0)
		return false;
	// The reader takes a signed 32-bit size; a larger count would turn negative in the cast below.
	if (contents.getFillSize () > (uint32)INT32_MAX)
		return false;
	return loadFromMemory (contents.getAddress (), (int32)contents.getFillSize (), takeLanguageNames, showAlerts);
}

bool UTranslator::loadTranslationFile (bool takeLanguageNames)
{
	String folder;
	if (!wellKnownFolderPath (FNPath::kContentsFolder, folder))
		return false;
	String path (folder);
	path.append ("/translation.xml");
	// The file beside the resources is preferred and the one in "Resources" is the fallback.
	// Entries taken before a failed read are not rolled back, and for the dictionary they win over
	// the same keys in the second file.
	if (loadFromFile (path.text8 (), takeLanguageNames, true))
		return true;
	String resource (folder);
	resource.append ("/Resources/translation.xml");
	return loadFromFile (resource.text8 (), takeLanguageNames, true);
}

//------------------------------------------------------------------------
// Start-up and the language choice
//------------------------------------------------------------------------
void UTranslator::setCurrentCode (const char8* code)
{
	// The buffer is cleared before the copy, so the code passed in must not point into codeBuffer.
	// At most two of its three bytes are filled, which leaves a terminator; null gives an empty
	// code.
	size_t n = code ? strnlen (code, 2) : 0;
	std::memset (codeBuffer, 0, sizeof (codeBuffer));
	if (n)
		std::memcpy (codeBuffer, code, n);
	currentCode = codeBuffer;
}

bool UTranslator::getLanguageFilePath (String& path)
{
	if (!wellKnownFolderPath (FNPath::kApplicationPreferences, path))
		return false;
	path.append ("/lang.cfg");
	return true;
}

void UTranslator::initialize (bool disable)
{
	active = true;
	disabled = disable;
	if (disabled)
		return;

	// The user's choice: the first two bytes of "lang.cfg".
	setCurrentCode (nullptr);
	String path;
	Buffer contents;
	if (getLanguageFilePath (path) && SysSafeFile::readContents (path.text8 (), contents) == 0 &&
	    contents.getFillSize () >= 2)
	{
		const auto* bytes = static_cast<const char8*> (contents.getAddress ());
		codeBuffer[0] = bytes[0];
		codeBuffer[1] = bytes[1];
		codeBuffer[2] = 0;
	}
	// Catches a missing file, one under two bytes and one with a zero among the first two. "de"
	// has length 2 and stays; a well-formed but unknown pair also passes and is left to
	// selectLanguage.
	if (std::strlen (codeBuffer) != 2)
		setCurrentCode (ULocale::getLanguageCode (ULocale::instance ().getLanguage ()));

	// The order matters: the code is set by now, so the load keeps the right entries;
	// selectLanguage needs the languages that the load lists; the preference shows the final
	// choice.
	loadTranslationFile (true);
	selectLanguage ();
	addLanguagePreference ();
}

void UTranslator::selectLanguage ()
{
	bool listed = false;
	for (auto& language : languages)
		if (std::strncmp (language.first, currentCode, 2) == 0)
			listed = true;
	if (!listed)
	{
		// The entries were kept for a code that is being given up, so they go before the base code
		// is set. baseTexts stay and still serve translate.
		clearDictionary ();
		setCurrentCode (ULocale::getLanguageCode (0));
	}
	int32 index = ULocale::findLanguageCode (currentCode);
	ULocale::instance ().setLanguage (index);
	if (ULocale::isDoubleByteLanguage (index) && uiServices ().addSkinDefine)
		uiServices ().addSkinDefine ("Language:Asia");
}

void UTranslator::addLanguagePreference ()
{
	if (!uiServices ().addChoicePreference)
		return;
	auto* value = new UStringListValue;
	if (languages.empty ())
		value->appendString (u"American English (built-in)");
	// Appended in the order of the list, so the value's number is directly an index for
	// switchLanguage.
	for (auto& language : languages)
		value->appendString (language.second);
	value->setTag (kLanguagePreferenceTag);
	const char16* path[] = {getTranslatedLiteral ("General"), nullptr};
	uiServices ().addChoicePreference (value, getTranslatedLiteral ("Language"), path, "a language",
	                                   [this] (CmObject* object, bool applied) {
		                                   auto* choice = FCast<UValue> (static_cast<FObject*> (object));
		                                   if (!choice || choice->getTag () != kLanguagePreferenceTag)
			                                   return;
		                                   if (applied)
			                                   switchLanguage (choice->getValue ());
		                                   else
			                                   choice->setValue (getCurrentLanguageIndex ());
	                                   });
	value->release ();
}

// Unlike initialize, this neither reads "lang.cfg" nor checks that the code is listed, and it adds
// no preference.
void UTranslator::loadLanguage (const char8* code)
{
	active = true;
	setCurrentCode (code);
	loadTranslationFile (true);
}

void UTranslator::setLanguage (const char8* code, const char8* path)
{
	active = true;
	setCurrentCode (code);
	if (path)
		loadFromFile (path, true, true);
}

// Changes only the saved choice: the dictionary and the current code stay as they are, so texts do
// not change halfway through a run.
bool UTranslator::switchLanguage (int32 index)
{
	if (disabled || languages.empty ())
		return false;
	const char8* code = getLanguageCodeAt (index);
	if (!code)
		return false;
	const char8* current = getLanguageCode ();
	if (current && std::strcmp (code, current) == 0)
		return false;

	String path;
	// The inner test keeps an empty code from being read past its terminator. A one-letter code is
	// saved with a zero, which initialize rejects at the next start.
	char8 bytes[2] = {code[0], code[0] ? code[1] : (char8)0};
	bool saved = false;
	if (getLanguageFilePath (path))
	{
		String folder (path);
		// Cuts off the nine characters that getLanguageFilePath appended: "prefs/lang.cfg" has 14,
		// so the cut is at 5 and leaves "prefs". The folder must exist before the file can be
		// written.
		folder.remove (folder.length () - (int32)std::strlen ("/lang.cfg"));
		saved = SysSafeFile::makeFolders (folder.text8 (), SysSafeFile::kPrivateFolderMode) == 0 &&
		        SysSafeFile::replaceContents (path.text8 (), bytes, 2, SysSafeFile::kPrivateFileMode) == 0;
	}
	// While live translation is active neither alert appears, so the return value alone tells of a
	// failed save.
	if (!liveTranslationActive)
	{
		if (saved)
			runAlert (getTranslatedLiteral ("You must restart the application for the language switch to take effect."));
		else
			runAlert (getTranslatedLiteral ("The language setting could not be saved."));
	}
	return saved;
}

const char8* UTranslator::getLanguageCode ()
{
	// An empty code counts as none, as setCurrentCode leaves it after a null.
	if (currentCode && *currentCode)
		return currentCode;
	ULocale::instance ().detectLanguage ();
	return ULocale::getLanguageCode (ULocale::instance ().getLanguage ());
}

const char8* UTranslator::getLanguageCodeAt (int32 index) const
{
	return index >= 0 && index < getLanguageCount () ? languages[(size_t)index].first : nullptr;
}

const char16* UTranslator::getLanguageNameAt (int32 index) const
{
	return index >= 0 && index < getLanguageCount () ? languages[(size_t)index].second : nullptr;
}

int32 UTranslator::getCurrentLanguageIndex ()
{
	const char8* code = getLanguageCode ();
	for (size_t i = 0; i < languages.size (); i++)
		if (code && std::strcmp (languages[i].first, code) == 0)
			return (int32)i;
	return 0;
}

//------------------------------------------------------------------------
// The process-wide translator and the translator's start-up seam
//------------------------------------------------------------------------
namespace
{

// Becomes the process-wide translator during static construction, unless another was built
// earlier. It stays inactive and returns texts unchanged until it is started.
UTranslator theTranslator;

struct StartTranslatorSlot
{
	StartTranslatorSlot ()
	{
		// Looks up the translator when called, so one put in by setInstance is the one started. A
		// code loads that language only; null runs the full start with the saved choice and the
		// preference.
		uiServices ().startTranslator = [] (const char8* code) {
			UTranslator* translator = UTranslator::instance ();
			if (!translator)
				return;
			if (code)
				translator->loadLanguage (code);
			else
				translator->initialize (false);
		};
	}
} startTranslatorSlot;

} // namespace
