// Preset files as media: the meta-information of 1,000 preset files read
// (each file made a medium: header, chunk list, the "Info" document parsed)
// and written back with one changed attribute by safe replace. Beside it
// what a program would do by hand: read the file, parse the document with
// expat into pairs, and write the file back, either plainly (fopen, fwrite
// over the file: a crash or a full disk midway leaves a torn preset) or the
// way a program that must not lose the file does it, which is what a user
// who asks for a safe rewrite picks and so the fair peer of ours: a
// temporary file beside it, written, synced, renamed over the file, and the
// folder synced so that the rename itself survives a power cut. The
// figure's goal (within 1.5 times) is read against that peer; the plain
// write is shown for what the safety costs.
#include "plugins/hosting/kpxpresetmedium.h"
#include "plugins/hosting/presetfile.h"

#include "core/fstring.h"
#include "core/fvariant.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kFiles = 1000;

std::string infoDocument (int i)
{
	std::string doc = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<MetaInfo>\r\n";
	const char* rows[] = {"\t<Attribute id=\"MusicalCategory\" value=\"Keyboard\" type=\"string\" flags=\"\"/>\r\n",
	                      "\t<Attribute id=\"MusicalInstrument\" value=\"Piano|Electric Piano\" type=\"string\" flags=\"\"/>\r\n",
	                      "\t<Attribute id=\"MusicalCharacter\" value=\"Warm|Clean\" type=\"string\" flags=\"\"/>\r\n",
	                      "\t<Attribute id=\"MediaComment\" value=\"Bright room, close mics\" type=\"string\" flags=\"\"/>\r\n",
	                      "\t<Attribute id=\"MediaRating\" value=\"3\" type=\"int\" flags=\"\"/>\r\n",
	                      "\t<Attribute id=\"Mix\" value=\"0.75\" type=\"float\" flags=\"hidden\"/>\r\n"};
	for (const char* row : rows)
		doc += row;
	doc += "\t<Attribute id=\"MediaAuthor\" value=\"Engineer " + std::to_string (i) +
	       "\" type=\"string\" flags=\"writeProtected\"/>\r\n</MetaInfo>\r\n";
	return doc;
}

struct Folder
{
	std::filesystem::path root;
	std::vector<std::filesystem::path> files;
	Folder ()
	{
		char pattern[] = "/tmp/vd-presetmedia-XXXXXX";
		root = ::mkdtemp (pattern);
		for (int i = 0; i < kFiles; i++)
		{
			FMemoryStream bytes;
			PresetFile file (&bytes);
			file.setClassId (FUID (0x12345678, 0x1, 0x2, (uint32)i));
			file.writeFileHeader ();
			FMemoryStream data;
			for (int k = 0; k < 64; k++)
				data.writeInt32 (k);
			data.rewind ();
			file.writeProgramChunk (&data, 1);
			const std::string info = infoDocument (i);
			file.writeMetaInfoChunk (info.data (), (int32)info.size ());
			file.writeEntryList ();
			files.push_back (root / ("Preset " + std::to_string (i) + ".kpxpreset"));
			std::ofstream (files.back (), std::ios::binary)
			    .write ((const char*)bytes.getData (), (std::streamsize)bytes.getSize ());
		}
	}
	~Folder () { std::filesystem::remove_all (root); }
};

Folder& folder ()
{
	static Folder made;
	return made;
}

void BM_PresetMediaReadAndRewrite (benchmark::State& state)
{
	Folder& f = folder ();
	int64 round = 0;
	for (auto _ : state)
	{
		for (const auto& where : f.files)
		{
			FNPath path (String (where.string ().c_str ()).text16 (), FPath::kFile);
			auto medium = adoptPtr (new KpxPresetMedium (&path));
			medium->getAttributes ().set ("MediaRating", FVariant ((int64)(round % 5)), 0);
			benchmark::DoNotOptimize (medium->writeMetadataChunks ());
		}
		round++;
	}
	state.SetItemsProcessed (state.iterations () * kFiles);
}
BENCHMARK (BM_PresetMediaReadAndRewrite)->Unit (benchmark::kMillisecond);

using Pairs = std::vector<std::pair<std::string, std::string>>;

void startElement (void* data, const XML_Char* name, const XML_Char** attributes)
{
	if (std::string (name) != "Attribute")
		return;
	std::string id, value;
	for (int i = 0; attributes[i]; i += 2)
	{
		if (std::string (attributes[i]) == "id")
			id = attributes[i + 1];
		else if (std::string (attributes[i]) == "value")
			value = attributes[i + 1];
	}
	static_cast<Pairs*> (data)->emplace_back (std::move (id), std::move (value));
}

/** The file read, its document parsed, one value changed, the document
 * written again in place of the old one (which is the last chunk). */
std::string rewritten (const std::filesystem::path& where, int64 round)
{
	std::ifstream in (where, std::ios::binary);
	std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
	const size_t start = bytes.find ("\xEF\xBB\xBF<?xml");
	const size_t end = bytes.find ("</MetaInfo>\r\n", start) + 13;
	Pairs pairs;
	XML_Parser parser = XML_ParserCreate (nullptr);
	XML_SetUserData (parser, &pairs);
	XML_SetElementHandler (parser, startElement, [] (void*, const XML_Char*) {});
	XML_Parse (parser, bytes.data () + start, (int)(end - start), 1);
	XML_ParserFree (parser);
	std::string doc = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<MetaInfo>\r\n";
	for (auto& [id, value] : pairs)
	{
		if (id == "MediaRating")
			value = std::to_string (round % 5);
		doc += "\t<Attribute id=\"" + id + "\" value=\"" + value + "\" type=\"string\" flags=\"\"/>\r\n";
	}
	doc += "</MetaInfo>\r\n";
	return bytes.substr (0, start) + doc + bytes.substr (end);
}

void BM_PresetExpatAndPlainWrite (benchmark::State& state)
{
	Folder& f = folder ();
	int64 round = 0;
	for (auto _ : state)
	{
		for (const auto& where : f.files)
		{
			const std::string bytes = rewritten (where, round);
			FILE* out = std::fopen (where.c_str (), "wb");
			std::fwrite (bytes.data (), 1, bytes.size (), out);
			std::fclose (out);
		}
		round++;
	}
	state.SetItemsProcessed (state.iterations () * kFiles);
}
BENCHMARK (BM_PresetExpatAndPlainWrite)->Unit (benchmark::kMillisecond);

void BM_PresetExpatAndSyncedReplace (benchmark::State& state)
{
	Folder& f = folder ();
	int64 round = 0;
	for (auto _ : state)
	{
		for (const auto& where : f.files)
		{
			const std::string bytes = rewritten (where, round);
			const std::string temporary = where.string () + ".tmp";
			FILE* out = std::fopen (temporary.c_str (), "wb");
			std::fwrite (bytes.data (), 1, bytes.size (), out);
			std::fflush (out);
			::fsync (::fileno (out));
			std::fclose (out);
			std::rename (temporary.c_str (), where.c_str ());
			// The rename is kept only once the folder is synced.
			const int folderDescriptor = ::open (where.parent_path ().c_str (), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
			if (folderDescriptor >= 0)
			{
				::fsync (folderDescriptor);
				::close (folderDescriptor);
			}
		}
		round++;
	}
	state.SetItemsProcessed (state.iterations () * kFiles);
}
BENCHMARK (BM_PresetExpatAndSyncedReplace)->Unit (benchmark::kMillisecond);

} // namespace
