/*
 * Finds skins on disk, checks that they suit the application and keeps them in an owned list, from
 * which a menu choice is loaded. The search passes each candidate to addSkin, which has its
 * location mounted as a file system, its root XML parsed and the header texts copied into an
 * FSkinPack. A menu choice becomes a posted message, and handling that message calls the loader.
 * Reader, loader and application name are shared by all managers; the name has to be set before
 * skins that state an application are validated.
 */
#include "storage/fskinmanager.h"

#include "components/applicationservices.h"
#include "components/fparslow2.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "storage/fnfilesystem.h"
#include "storage/fresourcearchive.h"
#include "storage/furl.h"
#include "storage/fvfilesystem.h"

#include <cstring>
#include <vector>

DEFINE_FCLASS (FSkinPack, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FSkinManager, &CmObject::metaClass, 0);

namespace {

FSkinManager::InfoReader infoReader = &FSkinManager::readSkinInfo;
// While this is null, a loadSkin message is handled without effect.
FSkinManager::SkinLoader skinLoader = nullptr;
String applicationName;

// Gives the extension in lower case and without its dot: for "Blue.ZRF" the dot is at 4 and the
// length is 8, so 3 characters from position 5 give "zrf". A name whose only dot comes first, such
// as ".xml", has no extension here.
String extensionOf (const FPath& path)
{
	String name (path.getName ());
	name.toWideString ();
	int32 dot = name.findLastChar (-1, u'.');
	String extension;
	if (dot > 0)
		name.extract (dot + 1, name.length () - dot - 1, extension);
	extension.toWideString ();
	extension.toLower ();
	return extension;
}

bool isPackPath (const FPath& path)
{
	return extensionOf (path) == String (u"zrf");
}

bool isXmlPath (const FPath& path)
{
	return extensionOf (path) == String (u"xml");
}

// The information reader over the expat-based parser.
class SkinInfoHandler : public XmlHandler
{
public:
	explicit SkinInfoHandler (SkinInfo& info) : info (info) {}

	void startElement (INewParslow*, const char* name, const char** attributes) override
	{
		// Pushed before any early return, because endElement pops one entry for every element,
		// used or not.
		path.push_back (name);
		// The parent is the entry before the last. Only direct children of a header element count;
		// anything nested deeper in it is ignored.
		bool inHeader = path.size () >= 2 && path[path.size () - 2] == "header";
		if (!inHeader)
			return;
		// Attributes come as name, value, name, value and end with a null name, hence the step of
		// 2.
		auto attribute = [attributes] (const char* wanted) -> const char* {
			for (const char** a = attributes; a && a[0]; a += 2)
				if (std::strcmp (a[0], wanted) == 0)
					return a[1];
			return nullptr;
		};
		const char* key = attribute ("name");
		if (!key)
			return;
		if (std::strcmp (name, "info") == 0)
		{
			// Of a key that occurs twice the later value stays; an info element without a value
			// adds nothing.
			const char* value = attribute ("value");
			if (value)
				info.texts[key] = textOfUtf8 (value);
		}
		else if (std::strcmp (name, "bitmap") == 0 && std::strcmp (key, "Preview-Bitmap") == 0)
		{
			// url wins over path when an element has both.
			const char* file = attribute ("url") ? attribute ("url") : attribute ("path");
			if (file)
				info.texts[key] = textOfUtf8 (file);
		}
	}
	void endElement (INewParslow*, const char*) override
	{
		if (!path.empty ())
			path.pop_back ();
	}

private:
	SkinInfo& info;
	std::vector<std::string> path;
};

} // namespace

// Leaves out untouched when the key is missing, so readInfo keeps what a field held before.
bool SkinInfo::get (const char8* key, String& out) const
{
	auto found = texts.find (key);
	if (found == texts.end ())
		return false;
	out = found->second;
	return true;
}

// Mounts the location of a skin and sets rootPath to its root XML inside that mount. A pack is
// mounted itself, with "/skin.xml" as root; for an XML file its folder is mounted, so
// "Blue/main.xml" gives the folder Blue and "/main.xml". The caller owns the returned system. On
// null, errorText holds the reason and rootPath must not be used.
FFileSystem* openSkinLocation (const FPath& path, FPath& rootPath, String& errorText)
{
	const FNPath* native = FCast<FNPath> (&path);
	if (!native || !FNFileSystem::instance ().fileExists (*native))
	{
		errorText.assign (u"Skin location not found.");
		return nullptr;
	}
	registerResourcePackType ();
	FVFileSystem* system = nullptr;
	if (isPackPath (*native))
	{
		system = new FVFileSystem (*native, true);
		rootPath.setPath (ConstString (u"/skin.xml"), FPath::kFile);
	}
	else if (isXmlPath (*native))
	{
		FNPath folder (*native);
		folder.ascend ();
		system = new FVFileSystem (folder, true);
		String root (u"/");
		root.append (native->getName ());
		rootPath.setPath (root, FPath::kFile);
	}
	// Covers both a file with some other extension, for which no system was made, and one that
	// could not be mounted.
	if (!system || !system->isMounted ())
	{
		if (system)
			system->release ();
		errorText.assign (u"Not a skin location.");
		return nullptr;
	}
	return system;
}

//------------------------------------------------------------------------
// FSkinPack
//------------------------------------------------------------------------

FSkinPack::FSkinPack (const FSkinPack& other)
: CmObject (other), path (other.path), name (other.name), author (other.author), contact (other.contact),
  comment (other.comment), preview (other.preview)
{
	// Goes through setPreview so that the copy holds its own reference to the bitmap, as its
	// destructor will release one.
	setPreview (other.previewBitmap);
}

FSkinPack::~FSkinPack ()
{
	setPreview (nullptr);
}

void FSkinPack::setPreview (FObject* bitmap)
{
	// The new reference is taken before the old one is dropped: if the same bitmap is set again
	// and this pack holds its last reference, the other order would destroy it.
	if (bitmap)
		bitmap->addRef ();
	if (previewBitmap)
		previewBitmap->release ();
	previewBitmap = bitmap;
}

bool FSkinPack::isEqual (const CmObject* other) const
{
	// Packs are equal when their paths are, whatever their texts say. An object of another class
	// is equal only if it is this very object.
	const FSkinPack* pack = FCast<FSkinPack> (other);
	return pack ? pack->path.isEqual (&path) : other == this;
}

void FSkinPack::getDisplayName (String& out) const
{
	out = name;
	out.toWideString ();
	out.append (u" - ");
	out.append (path.getName ());
}

void FSkinPack::readInfo (const SkinInfo& info)
{
	info.get ("Skin-Name", name);
	info.get ("Author", author);
	info.get ("Contact", contact);
	info.get ("Comment", comment);
	info.get ("Preview-Bitmap", preview);
}

//------------------------------------------------------------------------
// FSkinManager
//------------------------------------------------------------------------

FSkinManager::FSkinManager () : skins (0, 10)
{
	skins.ownership = CmContainer::kOwns;
}

FSkinManager::~FSkinManager () = default;

void FSkinManager::setInfoReader (InfoReader reader)
{
	// Null brings back the built-in reader, so validateSkin can call infoReader without a check.
	infoReader = reader ? reader : &FSkinManager::readSkinInfo;
}

void FSkinManager::setSkinLoader (SkinLoader loader)
{
	skinLoader = loader;
}

void FSkinManager::setApplicationName (const char16* name)
{
	applicationName.assign (name ? name : u"");
	applicationName.toWideString ();
}

// The handler writes into info while the parser runs, so after a failure info may hold the entries
// that came before the error. errorText and lineText are set only on failure.
bool FSkinManager::readSkinInfo (FStream* stream, SkinInfo& info, String& errorText, String& lineText)
{
	auto handler = IPtr<SkinInfoHandler>::adopt (new SkinInfoHandler (info));
	FParslow2 parser (static_cast<INewXmlHandler*> (handler.get ()));
	if (parser.parse (static_cast<IBStream*> (stream)))
		return true;
	parser.formatErrorText (errorText);
	lineText = String ();
	lineText.fromInt64 (parser.getErrorLine ());
	return false;
}

FSkinPack* FSkinManager::getSkin (int32 index) const
{
	return FCast<FSkinPack> (skins.at (index));
}

int32 FSkinManager::getCurrentIndex () const
{
	// Looks for the same object, not an equal path, since current points at an entry of the list.
	// Gives -1 when no entry is current.
	for (int32 i = 0; i < skins.size (); i++)
		if (skins.at (i) == current)
			return i;
	return -1;
}

bool FSkinManager::isKnownSkin (const FNPath& path) const
{
	// The probe carries only a path, which is enough because packs compare by path.
	FSkinPack probe (path);
	for (int32 i = 0; i < skins.size (); i++)
		if (probe.isEqual (skins.at (i)))
			return true;
	return false;
}

// Opens the skin, reads its header into pack and decides whether it belongs to this application.
// failure may be null. A location that cannot be opened is reported through failure alone; parse
// errors and a foreign application also raise an alert when showAlerts is set.
bool FSkinManager::validateSkin (FSkinPack& pack, bool showAlerts, String* failure)
{
	auto tell = [&] (const String& message) {
		if (failure)
			*failure = message;
		if (showAlerts)
			runAlert (message.text16 ());
	};
	FPath root;
	String error;
	IPtr<FFileSystem> system = IPtr<FFileSystem>::adopt (openSkinLocation (pack.path, root, error));
	if (!system)
	{
		if (failure)
			*failure = error;
		return false;
	}
	FStream* stream = system->openStream (root, kStreamRead, nullptr);
	if (!stream)
		return false;
	SkinInfo info;
	String errorText, lineText;
	bool parsed = infoReader (stream, info, errorText, lineText);
	// Closed before the result is looked at, so that a failed parse does not leave the stream
	// open.
	system->closeStream (stream);
	if (!parsed)
	{
		String message (u"Skin validation failed: ");
		message.append (errorText);
		message.append (u"\n");
		message.append (lineText);
		tell (message);
		return false;
	}
	bool valid = true;
	String application;
	// A skin that states no application is accepted. One that does must contain this application's
	// name, and while that name is empty it is refused.
	if (info.get ("Application", application))
	{
		application.toWideString ();
		valid = !applicationName.isEmpty () && application.contains (applicationName, 1);
	}
	// Comes before the verdict is acted on, so a refused pack has its texts too.
	pack.readInfo (info);
	if (!valid)
	{
		String message;
		message.formatWide (u"'%s' is no valid skin file for this application!", String (pack.path.getName ()).text16 ());
		tell (message);
	}
	return valid;
}

bool FSkinManager::checkSkin (const FNPath& path, bool showAlerts, String* failure)
{
	// A temporary pack takes the texts, so checking leaves the list as it was.
	FSkinPack pack (path);
	return validateSkin (pack, showAlerts, failure);
}

bool FSkinManager::addSkin (const FNPath& path)
{
	// A listed skin counts as added and is not validated again, so repeated searches make no
	// duplicates.
	if (isKnownSkin (path))
		return true;
	auto* pack = new FSkinPack (path);
	if (!validateSkin (*pack, false))
	{
		pack->release ();
		return false;
	}
	// The list owns its items: the reference from new passes to it here, while a refused pack was
	// released above.
	skins.add (pack);
	return true;
}

// Makes the skin at path current without validating it. A listed skin keeps its texts and info is
// ignored; otherwise a new entry is filled from info. current takes no reference of its own and
// relies on the list to keep the pack alive.
void FSkinManager::setCurrentSkin (const FNPath& path, const SkinInfo& info)
{
	for (int32 i = 0; i < skins.size (); i++)
		if (auto* listed = FCast<FSkinPack> (skins.at (i)); listed && listed->path.isEqual (&path))
		{
			current = listed;
			return;
		}
	auto* pack = new FSkinPack (path);
	pack->readInfo (info);
	skins.add (pack);
	current = pack;
}

bool FSkinManager::isCandidate (const FPath& item) const
{
	if (item.isFolder ())
	{
		// A folder counts only if it directly contains skin.xml, the file findSkins then adds in
		// its place.
		FNPath inner (ConstString (u"skin.xml"), item, FPath::kFile);
		return FNFileSystem::instance ().fileExists (inner);
	}
	return isXmlPath (item) || isPackPath (item);
}

// Fills the list from the skins folder and returns its size, which includes skins listed earlier.
// defaultPath starts as the bare wanted name and becomes a full path once a candidate of that name
// turns up.
int32 FSkinManager::findSkins (const char16* defaultName)
{
	String wanted (defaultName ? defaultName : u"");
	wanted.toWideString ();
	defaultPath = FNPath ();
	defaultPath.setName (wanted);
	FNFileSystem& native = FNFileSystem::instance ();

	IPtr<FNPath> contents = IPtr<FNPath>::adopt (FNPath::getWellKnownFolder (FNPath::kContentsFolder));
	if (!contents)
		return 0;
	FNPath folder (ConstString (u"Skins"), *contents, FPath::kFolder);
	if (!native.folderExists (folder))
	{
		// "skins" beside the program, then one and two folders up.
		FNPath base (*contents);
		bool found = false;
		for (int32 step = 0; step < 3 && !found; step++)
		{
			if (step > 0)
			{
				// Without a further parent the search ends here, before the Resources folder is
				// tried.
				if (base.isRoot () || !base.ascend ())
					return 0;
				base.setKind (FPath::kFolder);
			}
			folder = FNPath (ConstString (u"skins"), base, FPath::kFolder);
			found = native.folderExists (folder);
		}
		if (!found)
		{
			FNPath up (base);
			up.ascend ();
			up.ascend ();
			folder = FNPath (ConstString (u"skins"), up, FPath::kFolder);
		}
	}
	if (FFileIterator* iterator = native.newIterator (folder, 0))
	{
		while (FPath* item = iterator->next ())
		{
			if (!isCandidate (*item))
				continue;
			FNPath path (*FCast<FNPath> (item));
			String bare;
			// Taken before the descent: a folder "Blue" has to match as "Blue", while its path
			// goes on to name skin.xml inside it.
			path.getNameWithoutExtension (bare, false);
			bare.toWideString ();
			if (path.isFolder ())
				path.descend (ConstString (u"skin.xml"), FPath::kFile);
			if (bare == wanted)
				defaultPath = path;
			addSkin (path);
		}
		iterator->release ();
	}
	// With nothing listed, a skin in the Resources folder serves as the default, whatever name was
	// wanted; the pack is preferred to the XML file.
	if (skins.size () == 0)
	{
		FNPath resources (ConstString (u"Resources"), *contents, FPath::kFolder);
		FNPath pack (ConstString (u"skin.zrf"), resources, FPath::kFile);
		FNPath xml (ConstString (u"skin.xml"), resources, FPath::kFile);
		if (native.fileExists (pack))
		{
			addSkin (pack);
			defaultPath = pack;
		}
		else if (native.fileExists (xml))
		{
			addSkin (xml);
			defaultPath = xml;
		}
	}
	return skins.size ();
}

int32 FSkinManager::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("MenuSelect"))
	{
		// The menu tag is an index into skins. Starting at -1 and checking the range keeps a
		// missing or stale tag from reaching getSkin, whose result is used unchecked.
		int64 tag = -1;
		if (message->getInt ("Tag", tag) == kResultOk && tag >= 0 && tag < skins.size ())
		{
			// The choice is posted to this object instead of calling the loader here, so loading
			// goes through the loadSkin branch below. Without a messenger the request is released
			// here.
			auto* request = new FMessage ("loadSkin");
			request->setObject ("path", &getSkin ((int32)tag)->path, false);
			if (FMessenger* messenger = FMessenger::instance ())
				messenger->post (static_cast<FObject*> (this), request);
			else
				request->release ();
		}
		return 1;
	}
	if (message->hasId ("loadSkin"))
	{
		auto* path = FCast<FNPath> (message->getCmObject ("path"));
		if (path && skinLoader)
			skinLoader (*path);
		return 0;
	}
	return 0;
}
