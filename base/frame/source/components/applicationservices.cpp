/*
 * Connects lower layers to the user interface through function pointers held in process-wide
 * slots. Each call looks at its slot and falls back to a neutral answer when nothing is installed,
 * so callers need no check of their own. Translated literals are also cached by address, and the
 * first result stays, so the translation has to be installed before the first literal is asked
 * for. The cache has a lock and the translation slot is atomic, while the alert and hook slots are
 * plain pointers without synchronisation.
 */
#include "components/applicationservices.h"

#include "core/wideliteralcache.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

AlertHandler alertHandler = nullptr;
KindAlertHandler kindAlertHandler = nullptr;

} // namespace

namespace {

std::atomic<LiteralTranslation> literalTranslation{nullptr};

// The translated literals by literal address. Kept for the life of the
// process (never freed, so the texts handed out stay valid at exit too).
struct TranslatedLiterals
{
	std::mutex lock;
	// The key is the address, not the text. A reused character buffer would therefore get the text
	// cached for its earlier contents.
	std::unordered_map<const char8*, const char16*> byLiteral;
	// A deque leaves its elements in place when it grows at the end. A vector could move short
	// strings, whose characters lie inside the object, and invalidate pointers already handed out.
	std::deque<std::u16string> copies;
};

TranslatedLiterals& translatedLiterals ()
{
	static TranslatedLiterals* literals = new TranslatedLiterals;
	return *literals;
}

} // namespace

const char16* getTranslatedLiteral (const char8* literal)
{
	const char16* source = WideLiteralCache::instance ().widen (literal);
	if (!source)
		return nullptr;
	TranslatedLiterals& literals = translatedLiterals ();
	{
		std::lock_guard<std::mutex> guard (literals.lock);
		auto found = literals.byLiteral.find (literal);
		if (found != literals.byLiteral.end ())
			return found->second;
	}
	// Translated outside the lock: the translation may widen literals itself.
	LiteralTranslation translate = literalTranslation.load ();
	const char16* translated = translate ? translate (source) : source;
	std::lock_guard<std::mutex> guard (literals.lock);
	// Another thread may have stored the same literal while the lock was open. Its entry wins and
	// this translation is discarded, so every caller gets the same pointer.
	auto found = literals.byLiteral.find (literal);
	if (found != literals.byLiteral.end ())
		return found->second;
	const char16* kept;
	// Only a text that differs from the source by address is copied, so the cache doesn't depend
	// on how long the translator keeps its buffer.
	if (!translated || !*translated)
		kept = u"";
	else if (translated == source)
		kept = source;
	else
		kept = literals.copies.emplace_back (translated).c_str ();
	literals.byLiteral.emplace (literal, kept);
	return kept;
}

LiteralTranslation setLiteralTranslation (LiteralTranslation translation)
{
	return literalTranslation.exchange (translation);
}

const char16* translateSourceText (const char16* text)
{
	// Loaded once, so the null test and the call see the same function even if another thread
	// swaps it.
	LiteralTranslation translate = literalTranslation.load ();
	const char16* translated = translate && text ? translate (text) : nullptr;
	// Only null falls back to the source; an empty translation is returned as empty.
	// getTranslatedLiteral differs, turning null into the empty text.
	return translated ? translated : text;
}

int32 runAlert (const char16* message, const char16* button1, const char16* button2, const char16* button3,
                int32 flags)
{
	return alertHandler ? alertHandler (message, button1, button2, button3, flags) : 1;
}

AlertHandler setAlertHandler (AlertHandler handler)
{
	AlertHandler previous = alertHandler;
	alertHandler = handler;
	return previous;
}

int32 runAlert (const char16* message, AlertKind kind, const char16* button1, const char16* button2,
                const char16* button3, bool* notAgain)
{
	// The kind handler takes precedence. The plain one gets flags 0 and never learns the kind.
	if (kindAlertHandler)
		return kindAlertHandler (message, kind, button1, button2, button3, notAgain);
	return runAlert (message, button1, button2, button3, 0);
}

KindAlertHandler setKindAlertHandler (KindAlertHandler handler)
{
	KindAlertHandler previous = kindAlertHandler;
	kindAlertHandler = handler;
	return previous;
}

namespace {

// Only the pointer is kept, so the table must outlive its installation.
const ApplicationHooks* applicationHooks = nullptr;

} // namespace

void setApplicationHooks (const ApplicationHooks* hooks)
{
	applicationHooks = hooks;
}

bool hasApplication ()
{
	return applicationHooks != nullptr;
}

void showStartupStatus (const char16* text)
{
	// The hook always gets a text: null becomes the empty one.
	if (applicationHooks && applicationHooks->showStartupStatus)
		applicationHooks->showStartupStatus (text ? text : u"");
}

void tellComponentAdded (CmObject* description)
{
	if (applicationHooks && applicationHooks->componentAdded)
		applicationHooks->componentAdded (description);
}

const char16* currentApplicationName ()
{
	return applicationHooks && applicationHooks->applicationName ? applicationHooks->applicationName () : nullptr;
}

bool getApplicationFeature (const char8* name, FVariant& value)
{
	return applicationHooks && applicationHooks->getFeature && applicationHooks->getFeature (name, value);
}

bool isApplicationFeatureDisabled (const char8* name)
{
	// Without hooks this is false, and so is getApplicationFeature. The two aren't opposites: a
	// feature can be neither found nor disabled.
	return applicationHooks && applicationHooks->isFeatureDisabled && applicationHooks->isFeatureDisabled (name);
}

void addApplicationWarningOnce (const char8* key, const char16* text)
{
	if (applicationHooks && applicationHooks->addWarningOnce)
		applicationHooks->addWarningOnce (key, text);
}

void addApplicationWarning (const char16* text)
{
	if (applicationHooks && applicationHooks->addWarning)
		applicationHooks->addWarning (text);
}

int32 countApplicationWarnings ()
{
	return applicationHooks && applicationHooks->countWarnings ? applicationHooks->countWarnings () : 0;
}

CmObject* currentApplicationObject ()
{
	return applicationHooks && applicationHooks->applicationObject ? applicationHooks->applicationObject () : nullptr;
}

const char16* currentApplicationVersion (bool detail)
{
	// Null is also possible while hasApplication is true, when the table leaves this member null.
	return applicationHooks && applicationHooks->versionText ? applicationHooks->versionText (detail) : nullptr;
}
