/*
 * Answers help requests by turning a topic, a menu choice or a manual's name into a file link for
 * ULinkOpener::openLocalFile. loadHelpMap creates the one shared instance, connects it to
 * uiServices and has parseHelpMap fill the topic map; showHelp then looks a topic up and openPage
 * opens its page inside the book's folder. Separately, readDocumentation fills a list of documents
 * from an XML index, buildDocumentationMenu makes a menu item for each, and handleMessage opens
 * the one chosen by its tag. openManual needs neither and looks for a PDF by name and language.
 */
#include "ui/app/uonlinehelp.h"

#include "components/applicationservices.h"
#include "components/xmldocument.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "storage/furl.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/ulinkopener.h"
#include "ui/app/ulocale.h"
#include "ui/menus/umenu.h"

#include <filesystem>
#include <fstream>
#include <sstream>

DEFINE_FCLASS (UDocumentationEntry, &CmObject::metaClass, 1);
DEFINE_FCLASS (UOnlineHelp, &CmObject::metaClass, 1);

namespace {

UOnlineHelp* helpInstance = nullptr;

bool releaseHook ()
{
	UOnlineHelp::releaseInstance ();
	return true;
}

OneTimeProcedure gOnlineHelpShutdown (false, releaseHook, "UOnlineHelp", 50);

std::string nativeOf (const FNPath& path)
{
	char8 buffer[FNPath::kNativePathSize];
	return path.getNativePath (buffer) ? std::string (buffer) : std::string ();
}

std::string applicationFolder ()
{
	UController* controller = UController::instance ();
	return controller ? nativeOf (controller->getApplicationPath ()) : std::string ();
}

// Binary mode hands CR and LF to the parser as stored. out is changed only once the file has
// opened.
bool readFile (const std::string& path, std::string& out)
{
	std::ifstream file (path, std::ios::binary);
	if (!file)
		return false;
	std::ostringstream bytes;
	bytes << file.rdbuf ();
	out = bytes.str ();
	return true;
}

String text16 (const std::string& utf8)
{
	String text;
	text.assignUtf8 (utf8.c_str ());
	text.toWideString ();
	return text;
}

void alert (const String& message)
{
	runAlert (message.text16 (), 0);
}

/** Whether the path, made normal, lies inside the folder. */
bool isInside (const std::filesystem::path& path, const std::filesystem::path& folder)
{
	// Compared name by name, not as text, so "/help/book2" is not taken to lie in "/help/book".
	// This works on the path text alone and does not ask the file system.
	const auto normal = path.lexically_normal ();
	const auto base = folder.lexically_normal ();
	auto p = normal.begin ();
	for (auto b = base.begin (); b != base.end (); ++b, ++p)
	{
		if (b->empty ())
			continue; // the trailing "/" of a folder
		if (p == normal.end () || *p != *b)
			return false;
	}
	for (; p != normal.end (); ++p)
		if (*p == "..")
			return false;
	return true;
}

// A missing attribute gives null, an empty one a pointer to an empty text. out is cleared first,
// so a caller may ignore the result and test out; the pointer is into out and lasts until it
// changes.
const char* attributeText (Xml::Element& element, const char16* name, std::string& out)
{
	out.clear ();
	Xml::Attribute* attribute = element.findAttribute (ConstString (name));
	if (!attribute)
		return nullptr;
	out = utf8Of (attribute->getValue ());
	return out.c_str ();
}

bool isNamed (Xml::Node* node, const char16* name)
{
	String text (node->getName ());
	text.toWideString ();
	return text.compare (ConstString (name)) == 0;
}

} // namespace

//------------------------------------------------------------------------
UDocumentationEntry::UDocumentationEntry (const char16* newTitle, const char* newPath)
{
	if (newTitle)
		title.assign (newTitle);
	if (newPath)
		path = newPath;
}

//------------------------------------------------------------------------
UOnlineHelp::UOnlineHelp () = default;

UOnlineHelp::UOnlineHelp (const UOnlineHelp& other)
    : CmObject (other), helpFolder (other.helpFolder), map (other.map), helpFiles (other.helpFiles)
{
	// Each entry is copied, so a change to a title or path in one object does not show in the
	// other.
	for (const auto& entry : other.documentation)
		documentation.push_back (IPtr<UDocumentationEntry>::adopt (new UDocumentationEntry (*entry)));
}

UOnlineHelp::~UOnlineHelp ()
{
	if (helpInstance == this)
		helpInstance = nullptr;
}

UOnlineHelp* UOnlineHelp::getInstance ()
{
	return helpInstance;
}

void UOnlineHelp::releaseInstance ()
{
	if (UOnlineHelp* help = helpInstance)
	{
		// Cleared before the release, so code that runs during it already finds no instance.
		helpInstance = nullptr;
		help->release ();
	}
}

bool UOnlineHelp::hasHelpMap ()
{
	// Counts entries because loadHelpMap leaves an instance behind even when it found no file.
	return helpInstance && helpInstance->countEntries () > 0;
}

void openHelpTopic (const char8* topic)
{
	if (UOnlineHelp* help = UOnlineHelp::getInstance ())
		help->showHelp (topic);
}

bool UOnlineHelp::loadHelpMap ()
{
	const std::filesystem::path folder = std::filesystem::path (applicationFolder ()) / "Help";
	// Created before the file is read, so the handlers are in place even when there is no map.
	// They capture nothing and fetch the instance on each call, so they may outlive it.
	if (!helpInstance)
	{
		helpInstance = new UOnlineHelp;
		uiServices ().openHelpTopic = [] (const char8* topic) { openHelpTopic (topic); };
		uiServices ().helpExists = [] { return UOnlineHelp::hasHelpMap (); };
	}
	std::string bytes;
	if (applicationFolder ().empty () || !readFile ((folder / "help map.txt").string (), bytes))
		return false;
	return helpInstance->parseHelpMap (bytes.data (), bytes.size (), folder.string ().c_str ());
}

bool UOnlineHelp::storeEntry (const std::string& key, const std::string& value)
{
	if (key.empty () || value.empty () || key.size () > kMaxEntryBytes || value.size () > kMaxEntryBytes)
		return false;
	return map.emplace (key, value).second; // an earlier entry of the key stays
}

// Reads the map byte by byte as a small state machine. "<manual>" starts a help file, and entries
// after it get its number: "<manual>" and then "intro : start.html" as the first two lines store
// "intro" with "[0]start.html". Lines starting with "//" are comments. A second ":" in an entry
// ends the whole parse with false.
bool UOnlineHelp::parseHelpMap (const char* bytes, size_t size, const char* folder)
{
	helpFolder = folder ? folder : "";
	map.clear ();
	helpFiles.clear ();

	enum State { kBlank, kSlash, kComment, kKey, kHelpFile, kAfterColon, kValue, kSkipLine };
	State state = kBlank;
	std::string key, value, prefix;
	auto trimRight = [] (std::string& text) {
		while (!text.empty () && text.back () == ' ')
			text.pop_back ();
	};
	// The end of the bytes counts as a zero byte.
	for (size_t i = 0; i <= size; i++)
	{
		// So a last line without a line end is still stored, and a zero byte within the data ends
		// a line too.
		const char c = i < size ? bytes[i] : '\0';
		const bool lineEnd = c == '\r' || c == '\n' || c == '\0';
		switch (state)
		{
			case kBlank:
				if (c == ' ' || lineEnd)
					break;
				key.assign (1, c);
				state = c == '/' ? kSlash : c == '<' ? kHelpFile : kKey;
				break;
			case kSlash:
				if (c == '/')
				{
					state = kComment;
					break;
				}
				// A single "/" is an ordinary first character of a key; it is already in key, and
				// the current character is handled below.
				state = kKey;
				[[fallthrough]];
			case kKey:
				if (lineEnd)
					state = kBlank; // abandoned
				else if (c == ':')
				{
					trimRight (key);
					value.clear ();
					state = key.size () > kMaxEntryBytes ? kSkipLine : kAfterColon;
				}
				else
					key.push_back (c);
				break;
			case kComment:
			case kSkipLine:
				if (lineEnd)
					state = kBlank;
				break;
			case kHelpFile:
				if (lineEnd)
					state = kBlank;
				else if (c == '>')
				{
					helpFiles.push_back (key.substr (1));
					prefix = "[" + std::to_string (helpFiles.size () - 1) + "]";
					state = kBlank; // the rest of the line is a new entry
				}
				else
					key.push_back (c);
				break;
			case kAfterColon:
				if (lineEnd)
				{
					state = kBlank;
					break;
				}
				if (c == ' ')
					break;
				// The prefix is empty before the first help file. The current character is then
				// handled below as the first of the text.
				value = prefix;
				state = kValue;
				[[fallthrough]];
			case kValue:
				if (c == ':')
					return false; // the entries before stay
				if (lineEnd)
				{
					trimRight (value);
					if (value.size () > prefix.size ())
						storeEntry (key, value);
					state = kBlank;
				}
				else
					value.push_back (c);
				break;
		}
	}
	return true;
}

// The returned text belongs to the map and stays valid until parseHelpMap clears it or the object
// ends; null means an unknown or null topic.
const char* UOnlineHelp::lookUp (const char8* topic) const
{
	auto found = topic ? map.find (topic) : map.end ();
	return found == map.end () ? nullptr : found->second.c_str ();
}

bool UOnlineHelp::showHelp (const char8* topic)
{
	const std::string name = topic ? topic : "";
	UController* controller = UController::instance ();
	// With these modifiers the topic's name is shown instead of its page; this comes first, so it
	// works without a help map.
	if (controller && controller->getModifiers () == 7)
	{
		String message (u"Help Locator: ");
		message.append (text16 (name));
		alert (message);
		return true;
	}
	if (helpFiles.empty ())
	{
		alert (String (getTranslatedLiteral ("Could not find the manual !\n")));
		return false;
	}
	const char* stored = lookUp (name.c_str ());
	std::string page = stored ? stored : name;
	int64 file = 0;
	// Splits "[1]start.html" into file 1 and page "start.html"; strtoll stops at the bracket.
	if (stored && page[0] == '[')
	{
		const size_t close = page.find (']');
		if (close != std::string::npos && close > 0)
		{
			file = std::strtoll (page.c_str () + 1, nullptr, 10);
			page.erase (0, close + 1);
		}
	}
	if (file < 0)
		file = 0;
	// An index past the end falls back to the last help file: 5 with two files becomes 1. The list
	// is not empty here.
	if (file >= (int64)helpFiles.size ())
		file = (int64)helpFiles.size () - 1;
	if (helpFiles[(size_t)file].empty ())
		return false;

	// An application named "Mixer" has the book "Mixer Help"; without a name there is no folder to
	// open.
	std::string book;
	if (controller && controller->getApplicationName () && *controller->getApplicationName ())
		book = utf8Of (ConstString (controller->getApplicationName ())) + " Help";
	if (book.empty ())
		return false;
	if (stored)
	{
		openPage (book, page);
		return true;
	}
	if (name == "toc")
	{
		openPage (book, {});
		return true;
	}
	return false;
}

bool UOnlineHelp::openPage (const std::string& book, const std::string& page)
{
	const std::filesystem::path bookFolder = std::filesystem::path (helpFolder) / book;
	if (page.empty ())
		return ULinkOpener::openLocalFile (ULinkOpener::makeFileLink (bookFolder.string () + "/").c_str ());
	std::string file = page, anchor;
	const size_t hash = file.find ('#');
	if (hash != std::string::npos)
	{
		// Cut off before the path is built, as makeFileLink would escape a "#" in the path to
		// "%23".
		anchor = file.substr (hash + 1);
		file.erase (hash);
	}
	const std::filesystem::path relative (file);
	// Joining an absolute path with "/" would replace the book's folder altogether.
	if (relative.is_absolute ())
		return false;
	// Made normal first, so ".." is resolved: "../a.html" still lies in the book, while
	// "../../a.html" is refused.
	const std::filesystem::path path = (bookFolder / "pgs" / relative).lexically_normal ();
	if (!isInside (path, bookFolder))
		return false; // a page never leaves its book
	return ULinkOpener::openLocalFile (ULinkOpener::makeFileLink (path.string (), anchor).c_str ());
}

//------------------------------------------------------------------------
bool UOnlineHelp::loadDocumentation (const FNPath* indexFile, const ConditionEvaluator& evaluator)
{
	// A list already read is kept; readDocumentation itself replaces the list.
	if (!documentation.empty ())
		return false;
	std::string path = indexFile ? nativeOf (*indexFile) : std::string ();
	if (!indexFile)
	{
		if (applicationFolder ().empty ())
			return false;
		path = (std::filesystem::path (applicationFolder ()) / "documentation" / "helpdocuments.xml").string ();
	}
	std::string bytes;
	if (path.empty () || !readFile (path, bytes))
		return false;
	FMemoryStream stream (bytes.data (), (int64)bytes.size ());
	return readDocumentation (&stream, std::filesystem::path (path).parent_path ().string ().c_str (), evaluator);
}

bool UOnlineHelp::readDocumentation (IBStream* stream, const char* folder, const ConditionEvaluator& evaluator)
{
	// Cleared first, so a failed load leaves an empty list.
	documentation.clear ();
	auto document = IPtr<Xml::Document>::adopt (new Xml::Document);
	if (!stream || !document->load (stream))
		return false;
	const std::filesystem::path base (folder ? folder : "");
	const std::string language = ULocale::getLanguageCode (ULocale::instance ().getLanguage ());
	auto resolve = [&] (const std::string& file) {
		const std::filesystem::path path (file);
		return path.is_absolute () ? path : base / path;
	};
	auto handleDoc = [&] (Xml::Element& doc) {
		std::string condition, file, title;
		if (attributeText (doc, u"condition", condition) && !condition.empty () &&
		    (!evaluator || evaluator (condition.c_str ())))
			return;
		attributeText (doc, u"file", file);
		attributeText (doc, u"title", title);
		if (file.empty () || title.empty ())
			return;
		auto entry = IPtr<UDocumentationEntry>::adopt (
		    new UDocumentationEntry (text16 (title).text16 (), resolve (file).string ().c_str ()));
		// A translation replaces path and title together, and only when it gives both and its file
		// exists; if several fit, the last one stands.
		for (int32 j = 0; j < doc.countChildren (); j++)
		{
			auto* translation = dynamic_cast<Xml::Element*> (doc.childAt (j));
			if (!translation || !isNamed (translation, u"translation"))
				continue;
			std::string id, translatedFile, translatedTitle;
			if (!attributeText (*translation, u"id", id) || id != language)
				continue;
			attributeText (*translation, u"file", translatedFile);
			attributeText (*translation, u"title", translatedTitle);
			if (translatedFile.empty () || translatedTitle.empty ())
				continue;
			const std::filesystem::path translated = resolve (translatedFile);
			std::error_code error;
			if (std::filesystem::exists (translated, error))
			{
				entry->path = translated.string ();
				entry->title = text16 (translatedTitle);
			}
		}
		documentation.push_back (entry);
	};
	// "doc" elements count at any depth.
	std::function<void (Xml::Element&)> visit = [&] (Xml::Element& element) {
		if (isNamed (&element, u"doc"))
		{
			handleDoc (element);
			// handleDoc reads the children it needs, so a "doc" inside another "doc" is not
			// visited.
			return;
		}
		for (int32 i = 0; i < element.countChildren (); i++)
			if (auto* child = dynamic_cast<Xml::Element*> (element.childAt (i)))
				visit (*child);
	};
	if (Xml::Element* root = document->getRootElement ())
		visit (*root);
	return true;
}

UMenu* UOnlineHelp::buildDocumentationMenu (const FNPath* indexFile, const ConditionEvaluator& evaluator)
{
	if (indexFile || documentation.empty ())
		loadDocumentation (indexFile, evaluator);
	if (documentation.empty ())
		return nullptr;
	auto* menu = new UMenu (getTranslatedLiteral ("Documentation"));
	// The tag is the index into documentation by which handleMessage finds the entry, so the list
	// must keep its order while the menu is in use.
	for (size_t i = 0; i < documentation.size (); i++)
		menu->appendItem (documentation[i]->title.text16 (), (int32)i, this);
	return menu;
}

int32 UOnlineHelp::handleMessage (FMessage* message)
{
	// The documentation items ask before the menu shows them: each listed
	// document can be chosen (unanswered, all showed dead).
	if (message && message->hasId ("MenuCanSelect"))
	{
		const int64 tag = message->getInt ("Tag");
		return tag >= 0 && tag < (int64)documentation.size () ? 1 : 0;
	}
	if (!message || !message->hasId ("MenuSelect"))
		return CmObject::handleMessage (message);
	const int64 tag = message->getInt ("Tag");
	// A tag outside the list opens nothing but still counts as handled.
	if (tag >= 0 && tag < (int64)documentation.size ())
	{
		const std::string& path = documentation[(size_t)tag]->path;
		std::error_code error;
		if (!std::filesystem::exists (path, error) || !ULinkOpener::openLocalFile (ULinkOpener::makeFileLink (path).c_str ()))
			alert (String (getTranslatedLiteral ("Could not find the manual !\n")));
	}
	return 1;
}

//------------------------------------------------------------------------
bool UOnlineHelp::openManual (const char16* name, const FNPath* folder, bool checkOnly)
{
	const std::string plain = name ? utf8Of (ConstString (name)) : std::string ();
	std::filesystem::path base;
	if (folder)
		base = nativeOf (*folder);
	else if (!applicationFolder ().empty ())
		base = std::filesystem::path (applicationFolder ()) / "documentation";
	// The first candidate that exists is taken: for "Guide" in German "Guide_de.pdf", then
	// "Guide.pdf"; English has the plain name alone. With checkOnly nothing is opened and no alert
	// is shown.
	const std::string code = ULocale::getLanguageCode (ULocale::instance ().getLanguage ());
	std::vector<std::filesystem::path> candidates;
	if (code != "us")
		candidates.push_back (base / (plain + "_" + code + ".pdf"));
	candidates.push_back (base / (plain + ".pdf"));
	for (const auto& candidate : candidates)
	{
		std::error_code error;
		if (plain.empty () || base.empty () || !std::filesystem::is_regular_file (candidate, error))
			continue;
		if (checkOnly)
			return true;
		if (ULinkOpener::openLocalFile (ULinkOpener::makeFileLink (candidate.string ()).c_str ()))
			return true;
		// The search stops here: an existing file that will not open does not lead to the next
		// candidate.
		alert (String (getTranslatedLiteral ("Could not find Acrobat Reader. Help cannot be displayed.")));
		return false;
	}
	if (!checkOnly)
	{
		String message (getTranslatedLiteral ("Could not find the manual !\n"));
		// The last candidate is the name without a language code; it is added in every case, so
		// back is valid.
		message.append (text16 (candidates.back ().string ()));
		alert (message);
	}
	return false;
}
