#include "framework/documents/grecentdocumentpaths.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/documents/gapplication.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "storage/syssafefile.h"
#include "ui/app/ualert.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <string>
#include <vector>

DEFINE_FCLASS (GRecentDocumentPaths, &CmObject::metaClass, 0);
DEFINE_UVALUE_CLASS (GMaxUndoValue, &UIntValue::metaClass, 0);

namespace {

constexpr const char8* kPaths = "Paths";

bool fileExists (const FNPath* path)
{
	char8 native[FNPath::kNativePathSize];
	return path && path->getNativePath (native) && SysSafeFile::exists (native);
}

/** The path as the file system resolves its text: empty segments ("a//b")
 * and "." segments ("a/./b") dropped, then split again as a native text
 * would be. ".." stays: through a link it leads elsewhere. */
IPtr<FNPath> normalisedPath (const FNPath& path)
{
	char8 native[FNPath::kNativePathSize];
	auto normal = IPtr<FNPath>::adopt (path.clone ());
	if (!path.getNativePath (native))
		return normal;
	std::string text;
	for (const char8* c = native; *c; c++)
	{
		bool slash = *c == '/';
		if (slash && !text.empty () && text.back () == '/')
			continue;
		if (slash && text.size () >= 2 && text.compare (text.size () - 2, 2, "/.") == 0)
		{
			text.pop_back ();
			continue;
		}
		text.push_back (*c);
	}
	if (text.size () >= 2 && text.compare (text.size () - 2, 2, "/.") == 0)
		text.pop_back ();
	normal->setNativePath (text.c_str ());
	return normal;
}

/** Whether two paths name one document: equal as they are, or after
 * normalising both (a list read as "/S//a" already holds "/S/a"). Adding,
 * removing and reading compare alike. */
bool samePath (const FNPath* a, const FNPath* b)
{
	if (!a || !b)
		return false;
	return a->isEqual (b) || normalisedPath (*a)->isEqual (normalisedPath (*b).get ());
}

/** Takes a path read from the settings into the list: appended unless the
 * list is full or already holds the same path (after normalising, kept in
 * seen), released otherwise. A settings file may name one document twice,
 * or in two spellings; the menus list it once, at its newest place. */
void appendRead (std::vector<FNPath*>& paths, int32 limit, std::vector<IPtr<FNPath>>& seen, FNPath* path)
{
	IPtr<FNPath> normal = normalisedPath (*path);
	bool keep = (int32)paths.size () < limit &&
	            std::none_of (seen.begin (), seen.end (), [&] (const IPtr<FNPath>& entry) { return entry->isEqual (normal.get ()); });
	if (!keep)
	{
		path->release ();
		return;
	}
	paths.push_back (path);
	seen.push_back (std::move (normal));
}

} // namespace

GRecentDocumentPaths::GRecentDocumentPaths (const GRecentDocumentPaths& other)
: CmObject (other), limit (other.limit), application (other.application)
{
	for (FNPath* path : other.paths)
		paths.push_back (path->clone ());
}

GRecentDocumentPaths::~GRecentDocumentPaths ()
{
	removeAll ();
}

GRecentDocumentPaths& GRecentDocumentPaths::instance ()
{
	static GRecentDocumentPaths list;
	return list;
}

FNPath* GRecentDocumentPaths::getPath (int32 index) const
{
	return index >= 0 && index < countPaths () ? paths[(size_t)index] : nullptr;
}

bool GRecentDocumentPaths::addPath (const FNPath* path)
{
	if (!path)
		return false;
	auto it = std::find_if (paths.begin (), paths.end (), [&] (FNPath* entry) { return samePath (entry, path); });
	const bool spelledAlike = it != paths.end () && (*it)->isEqual (path);
	if (spelledAlike && it == paths.begin ())
		return false;
	if (it != paths.end ())
	{
		// The same document: moved to the front, in the spelling given now.
		if (!spelledAlike)
		{
			(*it)->release ();
			*it = path->clone ();
		}
		std::rotate (paths.begin (), it, it + 1);
	}
	else
		paths.insert (paths.begin (), path->clone ());
	while (countPaths () > limit)
	{
		paths.back ()->release ();
		paths.pop_back ();
	}
	return true;
}

bool GRecentDocumentPaths::removePath (const FNPath* path)
{
	auto it = std::find_if (paths.begin (), paths.end (), [&] (FNPath* entry) { return samePath (entry, path); });
	if (!path || it == paths.end ())
		return false;
	(*it)->release ();
	paths.erase (it);
	return true;
}

void GRecentDocumentPaths::removeAll ()
{
	for (FNPath* path : paths)
		path->release ();
	paths.clear ();
}

bool GRecentDocumentPaths::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	bool ok = stream && stream->writeInt32 (countPaths ());
	for (FNPath* path : paths)
		ok = ok && archive.writeObject (path);
	return ok;
}

bool GRecentDocumentPaths::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 count = 0;
	if (!stream || !stream->readInt32 (count))
		return false;
	removeAll ();
	std::vector<IPtr<FNPath>> seen;
	for (int32 i = 0; i < count; i++)
	{
		CmObject* object = archive.readObject ("FNPath");
		if (!object)
			return false;
		auto* path = static_cast<FNPath*> (object);
		// Files that are gone are dropped on the way in.
		if (fileExists (path))
			appendRead (paths, limit, seen, path);
		else
			path->release ();
	}
	return true;
}

bool GRecentDocumentPaths::storeAttributes (FAttributes& attributes)
{
	for (FNPath* path : paths)
		attributes.storeObjectInSubList (kPaths, path, false);
	return true;
}

bool GRecentDocumentPaths::loadAttributes (FAttributes& attributes)
{
	removeAll ();
	attributes.resetList (kPaths);
	std::vector<IPtr<FNPath>> seen;
	while (countPaths () < limit)
	{
		auto path = IPtr<FNPath>::adopt (new FNPath);
		if (!attributes.loadNextFromSubList (kPaths, path.get ()))
			break;
		appendRead (paths, limit, seen, path.detach ());
	}
	return true;
}

int32 GRecentDocumentPaths::handleMessage (FMessage* message)
{
	if (message->hasId ("MenuSelect"))
	{
		FNPath* entry = application ? getPath ((int32)message->getInt ("Tag")) : nullptr;
		if (entry && checkRecentPathExists (application, entry))
		{
			auto copy = IPtr<FNPath>::adopt (entry->clone ());
			application->openDocument (copy.get (), false);
		}
		return 1;
	}
	if (message->hasId ("MenuCanSelect"))
		return 1;
	return 0;
}

bool checkRecentPathExists (GApplication* application, FNPath* path)
{
	if (!path)
		return false;
	if (fileExists (path))
		return true;
	GRecentDocumentPaths& recent = GRecentDocumentPaths::instance ();
	auto it = -1;
	for (int32 i = 0; i < recent.countPaths (); i++)
		if (samePath (recent.getPath (i), path))
			it = i;
	if (it < 0)
		return false;
	// Held: the path may be the listed entry itself.
	auto held = IPtr<FNPath>::adopt (path->clone ());
	String question;
	String name (held->getName ());
	name.toWideString ();
	question.assign (translateText16 (u"File \"%s\" does not exist. Do you want to remove it from the recent file list?"));
	question.replaceText (u"%s", name.text16 ());
	int32 answer = runAlert (question.text16 (), 1, translateText16 (u"Remove"), translateText16 (u"Keep"));
	if (answer == 1)
	{
		recent.removePath (held.get ());
		if (application)
			application->updateRecentDocumentsMenus (nullptr);
	}
	return false;
}

//------------------------------------------------------------------------
// GMaxUndoValue
//------------------------------------------------------------------------

void GMaxUndoValue::toString (String& text)
{
	if (getValue () == getMax ())
		text.assign (u"oo");
	else
		UIntValue::toString (text);
}

void GMaxUndoValue::fromString (const char16* text)
{
	if (text && text[0] >= u'0' && text[0] <= u'9')
		UIntValue::fromString (text);
	else
		setValueAndNotify (getMax ());
}
