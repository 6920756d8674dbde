/*
 * Fills, writes and reads back the record that says which program wrote a project. The constructor
 * takes name, version, number and flavour from its caller and adds what it knows of the running
 * program: build date, platform, encoding and language. store and load use a positional form, so
 * both must keep the same order of fields, and load stops early for lower class versions.
 * storeAttributes and loadAttributes use keys instead, where order does not matter and a missing
 * key is tolerated except for the name and the version.
 */
#include "app/project/pappversion.h"

#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "ui/app/ulocale.h"

DEFINE_FCLASS (PAppVersion, &CmObject::metaClass, 2);

namespace
{

// Archives of older programs name the class by its older name.
MetaClass appVersionAlias (PAppVersion::metaClass, "Application Version");

// The compiler's date form: month abbreviation, the day padded with a blank
// to two characters, the year ("May 11 2015", "May  1 2015").
String makeBuildDate ()
{
	// __DATE__ is fixed when this source file is compiled, so a rebuild that leaves this file
	// alone keeps the old date.
	String text (__DATE__);
	text.toWideString ();
	return text;
}

} // namespace

PAppVersion::PAppVersion (const char16* application, const char16* version, int32 internalNumber,
                          const char16* flavour)
: application (application ? application : u""),
  version (version ? version : u""),
  date (buildDate ()),
  internalNumber (internalNumber),
  platform (platformText ()),
  flavour (flavour ? flavour : u""),
  encoding (u"UTF-8")
{
	// The language is taken once, at construction; a record made earlier does not follow a later
	// switch. Without a code the text stays empty.
	const char8* code = ULocale::getLanguageCode (ULocale::instance ().getLanguage ());
	language.assign (code ? code : "");
	language.toWideString ();
}

const char16* PAppVersion::buildDate ()
{
	// Made on the first call and kept until the program ends, so the returned pointer stays valid
	// for callers that hold on to it.
	static const String text = makeBuildDate ();
	return text.text16 ();
}

const char16* PAppVersion::platformText ()
{
	return sizeof (void*) == 8 ? u"LINUX64 LE" : u"LINUX32 LE";
}

bool PAppVersion::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	// The chain stops at the first failed write. Its order is the file format: a new field belongs
	// at the end, with a higher class version and a matching check in load.
	bool ok = writeStringToArchive (application, archive) && writeStringToArchive (version, archive) &&
	          writeStringToArchive (date, archive) && stream->writeInt32 (internalNumber) &&
	          writeStringToArchive (platform, archive) && writeStringToArchive (flavour, archive) &&
	          writeStringToArchive (encoding, archive) && writeStringToArchive (language, archive);
	return ok && archive.checkStatus () == 0;
}

bool PAppVersion::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	const int32 stored = archive.getVersion ();
	if (!readStringFromArchive (application, archive) || !readStringFromArchive (version, archive) ||
	    !readStringFromArchive (date, archive) || !stream->readInt32 (internalNumber))
		return false;
	// Version 0 data ends after the internal number, version 1 adds the platform, version 2 the
	// three texts below.
	if (stored > 0 && !readStringFromArchive (platform, archive))
		return false;
	// Emptied before the version check, so that a record read from version 0 or 1 data does not
	// keep texts from its earlier contents.
	flavour.assign (u"");
	encoding.assign (u"");
	language.assign (u"");
	if (stored >= 2 && (!readStringFromArchive (flavour, archive) || !readStringFromArchive (encoding, archive) ||
	                    !readStringFromArchive (language, archive)))
		return false;
	return archive.checkStatus () == 0;
}

bool PAppVersion::storeAttributes (FAttributes& attributes)
{
	attributes.setString ("Application", application);
	attributes.setString ("Version", version);
	attributes.setString ("BuildDate", date);
	attributes.setInt ("InternalNumber", internalNumber);
	attributes.setString ("Platform", platform);
	if (!flavour.isEmpty ())
		attributes.setString ("Flavour", flavour);
	attributes.setString ("Encoding", encoding);
	attributes.setString ("Language", language);
	return true;
}

bool PAppVersion::loadAttributes (FAttributes& attributes)
{
	if (!attributes.getString ("Application", application) || !attributes.getString ("Version", version))
		return false;
	attributes.getString ("BuildDate", date);
	attributes.getInt32 ("InternalNumber", internalNumber);
	attributes.getString ("Platform", platform);
	// The two arrays run in parallel: keys[i] fills texts[i]. A missing key empties its text,
	// which is also how an empty flavour, never written, comes back.
	const char8* keys[] = {"Flavour", "Encoding", "Language"};
	String* texts[] = {&flavour, &encoding, &language};
	for (int32 i = 0; i < 3; i++)
		if (!attributes.getString (keys[i], *texts[i]))
			texts[i]->assign (u"");
	return true;
}

bool PAppVersion::matches (const char16* otherApplication, const char16* otherVersion) const
{
	// Null counts as the empty text, so two nulls match a blank record.
	return application.compare (ConstString (otherApplication ? otherApplication : u"")) == 0 &&
	       version.compare (ConstString (otherVersion ? otherVersion : u"")) == 0;
}

void PAppVersion::formatName (String& out) const
{
	// "Editor" and "1.2" give "Editor 1.2"; a blank record gives a single blank.
	out.assign (application);
	out.toWideString ();
	out.append (u" ");
	out.append (version);
}
