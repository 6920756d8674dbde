/*
 * Turns clips and audio media into XML text with two walks over the same kinds of object: converts
 * answers whether a tree holds audio, and writeObject goes through it again and writes. Clips pass
 * through writeStream, which picks a plain file region or a joined one; media go straight to
 * writeFileRegion; containers recurse. A Document lives for one conversion and holds the writer,
 * the source numbers and the region count, which decides whether there is a result. Both walks
 * must recognise the same kinds, or canConvert and convert would disagree.
 */
#include "audio/clips/audiotoxmlconverter.h"

#include "audio/clips/paudioclip.h"
#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audiocluster.h"
#include "components/fxmlwriter.h"
#include "core/cmrational.h"
#include "core/iptr.h"
#include "core/textcodec.h"
#include "core/onetimeprocedure.h"
#include "audioformats/media/imedium.h"
#include "audioformats/media/mediaattributes.h"
#include "objects/cmcontainer.h"
#include "objects/cmstring.h"
#include "storage/archiveobjects.h"
#include "storage/fmemorystream.h"
#include "storage/fpath.h"

#include <cstring>
#include <memory>
#include <vector>

MetaClass AudioToXmlStringConverter::metaClass (
    "AudioToXmlStringConverter",
    [] () -> FUnknown* { return static_cast<FObject*> (new AudioToXmlStringConverter); }, nullptr,
    &ObjectConverter::metaClass, 0);

namespace {

using IteratorPtr = std::unique_ptr<CmIterator>;

OneTimeProcedure xmlStartup (true, AudioToXmlStringConverter::install, "AudioToXmlStringConverter", 50);

// The document through the project's XML writer: TAB indentation, CR LF line
// ends, leaf elements on one line.
class Document
{
public:
	explicit Document (IBStream* stream) : writer (stream) {}

	XmlStreamWriter writer;
	int32 regions = 0;

	void open (const char8* name) { writer.startElement (name, false); }
	void close (const char8* name) { writer.endElement (name, false); }
	void leafInt (const char8* name, int64 value)
	{
		writer.inlineContent = true;
		writer.startElement (name, false);
		writer.writeInt (value);
		writer.endElement (name, true);
	}
	void leafPath (const char8* name, FPath* path)
	{
		String text;
		if (!path->getFullPath (text))
			text.assign (path->getName ());
		text.toWideString ();
		writer.inlineContent = true;
		writer.startElement (name, false);
		writer.writeText16 (text.text16 () ? text.text16 () : u"");
		writer.endElement (name, true);
	}
	void regionStart (const void* source, bool join)
	{
		writer.beginStartTag ("region");
		if (join)
			writer.addAttributeText8 ("type", "join");
		writer.addAttributeUnsigned ("id", idOf (source));
		writer.endStartTag (false);
	}
	void regionEnd ()
	{
		close ("region");
		regions++;
	}

private:
	// Addresses in order of first use; the position plus one is the id. They are compared, not
	// read, so a source has to stay alive until the document is done: a new object at a freed
	// address would get the old number.
	std::vector<const void*> sources;

	// The number of a source: the same source, the same number.
	uint64 idOf (const void* source)
	{
		for (size_t i = 0; i < sources.size (); i++)
			if (sources[i] == source)
				return uint64 (i + 1);
		sources.push_back (source);
		return uint64 (sources.size ());
	}
};

// The musical attributes a file carries.
void writeMusical (Document& doc, AudioFile* file)
{
	// The attributes are independent: a missing one leaves out its element, and an object that is
	// no CmRational counts as no signature.
	Dovrel::IAttributes* set = &file->getAttributes ();
	double tempo = 0;
	if (attrs::getFloat (set, "MusicalTempo", tempo))
	{
		doc.writer.inlineContent = true;
		doc.writer.startElement ("tempo", false);
		doc.writer.writeDouble (tempo);
		doc.writer.endElement ("tempo", true);
	}
	int64 key = 0;
	if (attrs::getInt (set, "MusicalRootKey", key))
		doc.leafInt ("rootkey", key);
	FUnknown* object = attrs::getObject (set, "MusicalSignature");
	auto* signature = object ? FCast<CmRational> (asCmObject (object)) : nullptr;
	if (signature)
	{
		doc.open ("signature");
		doc.leafInt ("numerator", signature->getNumerator ());
		doc.leafInt ("denominator", signature->getDenominator ());
		doc.close ("signature");
	}
}

void writeFileRegion (Document& doc, const void* source, FPath* path, int64 start, int64 length, AudioFile* musical)
{
	// The end is inclusive: 44100 frames from 0 end at 44099. An empty range at 0 would give -1
	// and is written as 0, so it reads like a range of one frame.
	int64 end = start + length - 1;
	doc.regionStart (source, false);
	doc.leafPath ("filename", path);
	doc.leafInt ("start", start);
	doc.leafInt ("end", end > 0 ? end : 0);
	if (musical)
		writeMusical (doc, musical);
	doc.regionEnd ();
}

void writeStream (Document& doc, AudioCluster& cluster, int64 start, int64 length)
{
	// A range in a single file needs no join. The segment's stream has to be the file itself; a
	// segment that reaches its file through another stream takes the joined form below.
	AudioFile* only = cluster.countSegments () == 1 ? cluster.getFile (0) : nullptr;
	AClusterSegment* segment = only ? cluster.getSegment (0) : nullptr;
	if (segment && segment->stream == only && only->getStreamPath ())
	{
		// The segment's offset turns a cluster position into a file position: start 0 in a segment
		// with offset 500 is written as 500. The file is the source, so clips sharing it share an
		// id.
		writeFileRegion (doc, only, only->getStreamPath (), start + segment->offset, length, only);
		return;
	}
	IPtr<AudioCluster> range;
	AudioCluster* source = &cluster;
	if (start != 0 || length != cluster.getFrameCount ())
	{
		range = adoptPtr (cluster.copyRange (start, length));
		source = range.get ();
	}
	if (!source || source->countSegments () == 0)
		return;
	// The id belongs to the caller's cluster and not to the copy, which dies on return; two uses
	// of one cluster would otherwise count as two sources.
	doc.regionStart (&cluster, true);
	for (int32 i = 0; i < source->countSegments (); i++)
	{
		AClusterSegment* s = source->getSegment (i);
		if (s->length <= 0)
			continue;
		// A stream without a file or path is written like a gap. Its length is kept, so the
		// segments after it hold their place in time.
		AudioFile* file = s->stream ? s->stream->getAudioFile () : nullptr;
		if (file && file->getStreamPath ())
		{
			doc.open ("segment");
			doc.leafPath ("filename", file->getStreamPath ());
			doc.leafInt ("start", s->offset);
			doc.leafInt ("length", s->length);
		}
		else
		{
			doc.writer.beginStartTag ("segment");
			doc.writer.addAttributeText8 ("type", "silence");
			doc.writer.endStartTag (false);
			doc.leafInt ("length", s->length);
		}
		doc.close ("segment");
	}
	doc.regionEnd ();
}

// The media attributes of audio media with a file path, or null.
Dovrel::IAttributes* audioMediaAttributes (CmObject* object, FPath*& path)
{
	Dovrel::IMedium* medium = nullptr;
	if (!object || object->queryInterface (Dovrel::IMedium::iid, (void**)&medium) != kResultOk || !medium)
		return nullptr;
	Dovrel::IAttributes* set = medium->getMediaAttributes ();
	// Gives back the reference the query made. No reference is taken for the set and the path, so
	// they depend on the caller's hold on the object.
	medium->release ();
	String type;
	FUnknown* pathObject = set ? attrs::getObject (set, "FilePath") : nullptr;
	// The path is filled before the media type is checked, so callers go by the returned set and
	// not by path.
	path = pathObject ? FCast<FPath> (asCmObject (pathObject)) : nullptr;
	if (!set || !attrs::getText (set, "MediaType", type) || !(type == ConstString ("Audio")) || !path)
		return nullptr;
	return set;
}

// Stops at the first audio found at any depth. A clip counts even without a cluster, so a yes here
// can still end in a null from convert.
bool converts (CmObject* object)
{
	if (!object)
		return false;
	if (FCast<PAudioClip> (object))
		return true;
	FPath* path = nullptr;
	if (audioMediaAttributes (object, path))
		return true;
	if (auto* list = FCast<CmContainer> (object))
	{
		IteratorPtr it (list->newIterator ());
		while (!it->done ())
			if (converts (it->next ()))
				return true;
	}
	return false;
}

void writeObject (Document& doc, CmObject* object)
{
	if (!object)
		return;
	if (auto* clip = FCast<PAudioClip> (object))
	{
		if (AudioCluster* cluster = clip->getCluster ())
			writeStream (doc, *cluster, 0, clip->getFrameCount ());
		return;
	}
	FPath* path = nullptr;
	if (Dovrel::IAttributes* set = audioMediaAttributes (object, path))
	{
		int64 frames = 0;
		attrs::getInt (set, "MediaFrameCount", frames);
		writeFileRegion (doc, object, path, 0, frames, nullptr);
		return;
	}
	if (auto* list = FCast<CmContainer> (object))
	{
		IteratorPtr it (list->newIterator ());
		while (!it->done ())
			writeObject (doc, it->next ());
	}
}

} // namespace

int32 AudioToXmlStringConverter::canConvert (FUnknown* object, const char* className)
{
	if (!className || std::strcmp (className, "CmString") != 0)
		return 1;
	return converts (object ? asCmObject (object) : nullptr) ? 0 : 1;
}

FUnknown* AudioToXmlStringConverter::convert (FUnknown* object, const char* className)
{
	if (!className || std::strcmp (className, "CmString") != 0)
		return nullptr;
	auto stream = adoptPtr (new FMemoryStream);
	// Header and root element are written in any case, so the size of the stream tells nothing
	// about content; the region count does.
	int32 regions = 0;
	{
		Document doc (stream.get ());
		doc.writer.writeHeader (false);
		doc.writer.beginStartTag ("kpx-xml");
		doc.writer.addAttributeText8 ("version", "1.1");
		doc.writer.endStartTag (false);
		writeObject (doc, object ? asCmObject (object) : nullptr);
		doc.close ("kpx-xml");
		regions = doc.regions;
	}
	if (regions == 0)
		return nullptr;
	String bytes;
	bytes.assign (reinterpret_cast<const char8*> (stream->getData ()), int32 (stream->getSize ()));
	auto* text = new CmString;
	text->assign (bytes);
	text->toWideString (kCodePageUTF8);
	return static_cast<FObject*> (text);
}

bool AudioToXmlStringConverter::install ()
{
	addObjectConverter (new AudioToXmlStringConverter);
	return true;
}
