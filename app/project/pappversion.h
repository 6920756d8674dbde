// PAppVersion: the record of the program that wrote a project file, stored
// as the project file's root "Version". Its binary form is application name,
// version and build date as archive strings, the internal number (int32),
// then platform, flavour, encoding and language (class version 2); readers
// take what the stored class version holds. The attribute form has the keys
// "Application", "Version", "BuildDate", "InternalNumber", "Platform",
// "Flavour" (only when not empty), "Encoding" and "Language". Main thread.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

class PAppVersion : public CmObject
{
public:
	DECLARE_CMCLASS (PAppVersion, CmObject)

	/** The internal number this program writes. */
	static constexpr int32 kInternalNumber = 400;

	/** The empty record (all texts empty, internal number 0) that the class
	 * registry creates before loading. */
	PAppVersion () = default;
	/** A record of a program: build date, platform, encoding and language
	 * are this program's. */
	PAppVersion (const char16* application, const char16* version, int32 internalNumber, const char16* flavour);
	PAppVersion (const PAppVersion& other) = default;

	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	/** False when "Application" or "Version" is missing. */
	bool loadAttributes (FAttributes& attributes) override;

	/** Same application name and version text, compared case-sensitively. */
	bool matches (const char16* application, const char16* version) const;
	bool matches (const PAppVersion& other) const { return matches (other.application.text16 (), other.version.text16 ()); }
	/** The application name, a blank and the version text. */
	void formatName (String& out) const;

	/** The build date in the compiler's form ("May 11 2015"). */
	static const char16* buildDate ();
	/** The platform text of this build: family, word size, " LE" when
	 * little-endian ("LNX64 LE" here). */
	static const char16* platformText ();

	String application;
	String version;
	String date;
	int32 internalNumber = 0;
	String platform;
	String flavour;
	String language;
	String encoding;
};
