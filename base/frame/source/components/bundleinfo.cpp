/*
 * Reads three strings of a bundle's property list. The folder variant builds the path, opens a
 * stream, passes it to the stream variant and closes it; the stream variant loads the XML and
 * walks the first dictionary under the root.
 */
#include "components/bundleinfo.h"

#include "components/xmldocument.h"
#include "core/iptr.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"

namespace {

// Null for a child that is not an element; both loops below rely on that to step over it.
Xml::Element* asElement (Xml::Node* node)
{
	return FCast<Xml::Element> (node);
}

} // namespace

bool BundleInfo::read (IBStream* stream)
{
	// Cleared before any check, so a failed read leaves no values of an earlier bundle.
	identifier.assign (u"");
	version.assign (u"");
	name.assign (u"");
	IPtr<Xml::Document> document = IPtr<Xml::Document>::adopt (new Xml::Document);
	if (!stream || !document->load (stream))
		return false;
	Xml::Element* root = document->getRootElement ();
	if (!root || root->getName () != ConstString (u"plist"))
		return false;
	Xml::Element* dictionary = nullptr;
	for (int32 i = 0; i < root->countChildren () && !dictionary; i++)
		if (Xml::Element* child = asElement (root->childAt (i)))
			if (child->getName () == ConstString (u"dict"))
				dictionary = child;
	if (!dictionary)
		return false;
	// Keys and values alternate as elements; only string values are taken.
	Xml::Element* key = nullptr;
	for (int32 i = 0; i < dictionary->countChildren (); i++)
	{
		Xml::Element* element = asElement (dictionary->childAt (i));
		if (!element)
			continue;
		if (element->getName () == ConstString (u"key"))
		{
			key = element;
			continue;
		}
		if (key && element->getName () == ConstString (u"string"))
		{
			String name, value;
			key->getText (name);
			element->getText (value);
			if (name == ConstString (u"CFBundleIdentifier"))
				identifier.assign (value);
			else if (name == ConstString (u"CFBundleVersion"))
				version.assign (value);
			else if (name == ConstString (u"CFBundleName"))
				this->name.assign (value);
		}
		// A value of another type uses up its key too: after key, array, string the string is
		// ignored instead of pairing with the old key.
		key = nullptr;
	}
	return true;
}

bool BundleInfo::readFromBundle (const FPath& bundle)
{
	// Needed here as well, since read is not reached when the file cannot be opened.
	identifier.assign (u"");
	version.assign (u"");
	name.assign (u"");
	FNPath file (ConstString (u"Contents"), bundle, FPath::kFolder);
	file.descend (ConstString (kFileName), FPath::kFile);
	FNFileSystem& files = FNFileSystem::instance ();
	FStream* stream = files.openStream (file, kStreamRead, nullptr);
	if (!stream)
		return false;
	const bool ok = read (stream);
	files.closeStream (stream);
	return ok;
}
