// Mutations: the titles listed in "mutations.xml" beside the skin (every
// "string" element's "title", wherever it stands). The list is read from the
// current wizard's skin files when made; save writes it back only when its
// length changed since loading (nothing in the program changes it, so the
// file is read and left as it is). Main thread.
#pragma once

#include "components/fparslow.h"

#include <string>
#include <vector>

class FFileSystem;
class FPath;
class FStream;

class Mutations
{
public:
	/** Reads "mutations.xml" of the current wizard's skin, when it has files. */
	Mutations ();
	/** Reads the entries from a stream (null: none). */
	explicit Mutations (FStream* stream);

	int32 count () const { return (int32)entries.size (); }
	const std::string& at (int32 index) const { return entries[(size_t)index]; }
	void add (const char8* title) { entries.emplace_back (title ? title : ""); }
	/** Writes the list when its length differs from the one loaded: "skin",
	 * "mutations", one empty "string" with "title" per entry. False when
	 * writing failed; true when written or nothing needed writing. */
	bool save (FFileSystem& system, const FPath& path);

private:
	friend class MutationParser;
	void read (FStream* stream);
	std::vector<std::string> entries;
	int32 loadedCount = 0;
};

/** Reads mutation titles: "string" elements' "title" attributes; every
 * other element is passed over and the whole file is read. */
class MutationParser : public FParslow
{
public:
	MutationParser (FStream* stream, Mutations& mutations);
	bool startTag (const XmlTag& tag, bool isEmpty, void* context) override;

private:
	Mutations& mutations;
};
