#include "ui/skins/skinmutations.h"

#include "components/fxmlwriter.h"
#include "core/onetimeprocedure.h"
#include "objects/cmarray.h"
#include "storage/ffilesystem.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"

#include <cstring>

MutationParser::MutationParser (FStream* stream, Mutations& owner) : FParslow (stream, true), mutations (owner) {}

bool MutationParser::startTag (const XmlTag& tag, bool isEmpty, void*)
{
	if (std::strcmp (tag.getName (), "string") == 0)
		for (int32 i = 0; i < tag.count (); i++)
			if (std::strcmp (tag.nameAt (i), "title") == 0)
			{
				mutations.add (tag.valueAt (i));
				break;
			}
	// Nested elements are read (and so passed over) from inside this one.
	if (!isEmpty)
		parse (nullptr);
	return true;
}

Mutations::Mutations ()
{
	UIDescription* description = UIWizard::current ().getDescription ();
	if (!description)
		return;
	if (FStream* stream = description->openSkinFile ("mutations.xml"))
	{
		read (stream);
		description->closeSkinFile (stream);
	}
}

Mutations::Mutations (FStream* stream)
{
	read (stream);
}

void Mutations::read (FStream* stream)
{
	if (stream)
	{
		MutationParser parser (stream, *this);
		parser.parse (nullptr); // a file that breaks off keeps what was read
	}
	loadedCount = count ();
}

bool Mutations::save (FFileSystem& system, const FPath& path)
{
	if (count () == loadedCount)
		return true;
	FStream* stream = system.createStream (path, kStreamWrite, nullptr);
	if (!stream)
		return false;
	bool ok = true;
	{
		FXmlWriter writer (stream, FXmlWriter::kSkipEmptyAttributes);
		ok = writer.startElement ("skin", 0, nullptr, nullptr, false) == kResultOk &&
		     writer.startElement ("mutations", 0, nullptr, nullptr, false) == kResultOk;
		for (const std::string& entry : entries)
		{
			const char* names[] = {"title"};
			const char* values[] = {entry.c_str ()};
			ok = ok && writer.startElement ("string", 1, names, values, true) == kResultOk;
		}
		ok = ok && writer.endElement ("mutations") == kResultOk && writer.endElement ("skin") == kResultOk;
	}
	system.closeStream (stream);
	if (ok)
		loadedCount = count ();
	return ok;
}

namespace {

// At shut-down the list is read and saved, which writes only a changed list
// (beside the program, as "mutations.xml").
OneTimeProcedure saveMutations (
    false,
    [] {
	    Mutations mutations;
	    FNPath path;
	    path.setPath (ConstString (u"mutations.xml"), FPath::kFile);
	    mutations.save (FNFileSystem::instance (), path);
	    return true;
    },
    "Mutations", 0);

} // namespace
