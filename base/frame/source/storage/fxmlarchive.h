// FXmlArchive: the XML text form of attribute sets, used by the defaults file,
// attribute files, preset files and the XML form of projects.
//
// Two document shapes: a set document (one set under a named root element)
// and a roots document (the named root objects and root sets in a
// "rootObjects" section, followed by the objects). Each line is the
// indentation (three blanks per level), one tag and a single CR; objects are
// written once and referred to by their 64-bit ID elsewhere.
//
// Texts whose escaped form is longer than a tag attribute may be are written
// as element content with the white space at both ends escaped, so that every
// text reads back exactly as it was written.
#pragma once

#include "storage/fbinarchive.h"

class FAttributes;
class FStream;

/** Writes and reads attribute documents on its stream (borrowed). One pass,
 * one thread. */
class FXmlArchive : public FAttributeArchiveBase
{
public:
	FXmlArchive (FStream* stream, int32 mode) : FAttributeArchiveBase (stream, mode) {}
	/** Also empties the process-wide pool of line buffers. */
	~FXmlArchive () override;

	/** A set document with the root element name. False when an object's
	 * attributes cannot be had or a write to the stream falls short (the
	 * stream then holds a partial document). */
	bool writeSet (const char8* rootName, FAttributes& set);
	/** A roots document of the archive's root objects and root sets. */
	bool writeRoots (const char8* rootName);

	/** Reads a set document into set (appending). True when the document
	 * read without error and its root element was met; the references
	 * between object records are then resolved. */
	bool readSet (const char8* rootName, FAttributes& set);
	/** Reads a roots document into the archive's root lists. */
	bool readRoots (const char8* rootName);

	/** The reader's error code of the last read (0 none; FParslow codes)
	 * and the line it was met on (from 1). */
	int32 getReadError () const { return readError; }
	int32 getReadLine () const { return readLine; }

	/** Objects met deeper than this are written at document level. */
	static constexpr int32 kMaxLevelInPlace = 7;

private:
	bool read (const char8* rootName, FAttributes* set);

	int32 readError = 0;
	int32 readLine = 0;
};
