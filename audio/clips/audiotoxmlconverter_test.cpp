/*
 * Compares whole documents byte for byte with text built by the fixture: documentOf runs a
 * conversion and returns its UTF-8 bytes, while region and document put together what is expected
 * from the same file paths. The first test covers clips, from one file to joined ones and a list;
 * the second covers audio media and the inputs that must be refused. The converter is called
 * directly, so its registration is not exercised.
 */
#include "audio/clips/audiotoxmlconverter.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audioformats/streams/audiocluster.h"
#include "core/cmrational.h"
#include "core/textcodec.h"
#include "objects/cmcontainer.h"
#include "objects/cmstring.h"
#include "storage/archiveobjects.h"

#include <gtest/gtest.h>

using namespace cliptest;

namespace {

struct XmlDescription : ::testing::Test
{
	ClipFiles files;
	AudioToXmlStringConverter converter;

	// The document as UTF-8 bytes, or "none".
	std::string documentOf (FObject* object, const char* className = "CmString")
	{
		FUnknown* made = converter.convert (object, className);
		if (!made)
			return "none";
		// A result that is no CmString comes back as an empty string and not as "none", so the two
		// failures can be told apart.
		auto* text = FCast<CmString> (asCmObject (made));
		// Works on a copy, since toMultiByte changes the string it is called on.
		String copy;
		if (text)
			copy = *text;
		copy.toMultiByte (kCodePageUTF8);
		std::string out = copy.text8 () ? copy.text8 () : "";
		// convert hands over a reference; it is given back once the bytes are copied out.
		made->release ();
		return out;
	}

	// A region of one file, as the document writes it.
	std::string region (int id, const std::string& file, int start, int end, const std::string& musical = "")
	{
		return "\t<region id=\"" + std::to_string (id) + "\">\r\n\t\t<filename>" + files.pathOf (file.c_str ()) +
		       "</filename>\r\n\t\t<start>" + std::to_string (start) + "</start>\r\n\t\t<end>" +
		       std::to_string (end) + "</end>\r\n" + musical + "\t</region>\r\n";
	}

	static std::string document (const std::string& regions)
	{
		return "<?xml version=\"1.0\"?>\r\n<kpx-xml version=\"1.1\">\r\n" + regions + "</kpx-xml>\r\n";
	}
};

} // namespace

TEST_F (XmlDescription, ClipsOfOneFileAndJoinedClips)
{
	auto one = adoptPtr (new PAudioClip (files.wave ("one.wav", 44100, 0).get ()));
	EXPECT_EQ (converter.canConvert (static_cast<FObject*> (one.get ()), "CmString"), 0);
	// 44100 frames from 0 give the inclusive end 44099.
	EXPECT_EQ (documentOf (one.get ()), document (region (1, "one.wav", 0, 44099)));

	// The musical attributes of the file follow the range.
	auto file = adoptPtr (new AudioFile (files.wave ("beat.wav", 300, 0).get (), false));
	attrs::setFloat (file->getMediaAttributes (), "MusicalTempo", 120.5, 0); // after the header
	attrs::setInt (file->getMediaAttributes (), "MusicalRootKey", 57, 0);
	// The expected text has 6 and 8, so a signature reduced to 3/4 on its way through the
	// attributes would fail here.
	auto signature = adoptPtr (new CmRational (6, 8));
	file->setObjectAttribute ("MusicalSignature", signature.get (), true);
	auto beat = adoptPtr (new PAudioClip (file.get ()));
	EXPECT_EQ (documentOf (beat.get ()),
	           document (region (1, "beat.wav", 0, 299,
	                             "\t\t<tempo>120.5</tempo>\r\n\t\t<rootkey>57</rootkey>\r\n"
	                             "\t\t<signature>\r\n\t\t\t<numerator>6</numerator>\r\n"
	                             "\t\t\t<denominator>8</denominator>\r\n\t\t</signature>\r\n")));

	// Two files with a gap: one joined region, the gap a silent segment.
	auto second = adoptPtr (new AudioFile (files.wave ("two.wav", 500, 0).get (), false));
	auto first = adoptPtr (new AudioFile (files.wave ("first.wav", 1000, 0).get (), false));
	auto cluster = adoptPtr (new AudioCluster (first.get ()));
	// The cluster becomes 1000 frames of first.wav, 250 without a stream, then 400 of two.wav from
	// its frame 100: 1650 in all, and three segments in the document.
	ASSERT_TRUE (cluster->insertRange (1000, 250, nullptr, 0));
	ASSERT_TRUE (cluster->insertRange (1250, 400, second.get (), 100));
	auto joined = adoptPtr (new PAudioClip);
	// setCluster consumes one reference and the smart pointer gives up another at the end of the
	// test, hence the extra one.
	cluster->addRef ();
	joined->setCluster (cluster.get ()); // takes a reference
	ASSERT_EQ (joined->getFrameCount (), 1650);
	// Id 2 holds for the list below, where this clip is the second source; converted alone it
	// would get 1.
	const std::string join = "\t<region type=\"join\" id=\"2\">\r\n"
	                         "\t\t<segment>\r\n\t\t\t<filename>" + files.pathOf ("first.wav") +
	                         "</filename>\r\n\t\t\t<start>0</start>\r\n\t\t\t<length>1000</length>\r\n\t\t</segment>\r\n"
	                         "\t\t<segment type=\"silence\">\r\n\t\t\t<length>250</length>\r\n\t\t</segment>\r\n"
	                         "\t\t<segment>\r\n\t\t\t<filename>" + files.pathOf ("two.wav") +
	                         "</filename>\r\n\t\t\t<start>100</start>\r\n\t\t\t<length>400</length>\r\n\t\t</segment>\r\n"
	                         "\t</region>\r\n";

	// A list in order; the same source keeps its number within a document.
	CmLinkedList list;
	// The first clip goes in twice, so the ids have to run 1, 2, 1.
	for (FObject* clip : {static_cast<FObject*> (one.get ()), static_cast<FObject*> (joined.get ()),
	                      static_cast<FObject*> (one.get ())})
		list.add (asCmObject (clip));
	EXPECT_EQ (documentOf (&list), document (region (1, "one.wav", 0, 44099) + join + region (1, "one.wav", 0, 44099)));
}

TEST_F (XmlDescription, AudioMediaAndWhatIsNotConverted)
{
	// An audio file as media: the whole file, no musical elements.
	auto file = adoptPtr (new AudioFile (files.wave ("media.wav", 10, 0).get (), false));
	// The tempo is there to be left out: without it, a document lacking the element would prove
	// nothing.
	attrs::setFloat (file->getMediaAttributes (), "MusicalTempo", 90, 0);
	EXPECT_EQ (converter.canConvert (static_cast<FObject*> (file.get ()), "CmString"), 0);
	EXPECT_EQ (documentOf (file.get ()), document (region (1, "media.wav", 0, 9)));

	// Zero frames give a computed end of -1, which the converter raises to 0.
	auto empty = adoptPtr (new AudioFile (files.wave ("empty.wav", 0, 0).get (), false));
	empty->getFrameCount ();
	EXPECT_EQ (documentOf (empty.get ()), document (region (1, "empty.wav", 0, 0)));

	auto clip = adoptPtr (new PAudioClip (files.wave ("clip.wav", 10, 0).get ()));
	CmLinkedList nothing;
	auto text = adoptPtr (new CmString);
	nothing.add (text.get ());
	struct
	{
		const char* what;
		FObject* object;
		const char* className;
	} refused[] = {{"another class name", clip.get (), "CmRational"},
	               {"no class name", clip.get (), nullptr},
	               {"a text", text.get (), "CmString"},
	               {"a list without audio", &nothing, "CmString"},
	               {"nothing", nullptr, "CmString"}};
	// convert does not ask canConvert first, so both have to refuse each case by themselves.
	for (const auto& c : refused)
	{
		SCOPED_TRACE (c.what);
		EXPECT_NE (converter.canConvert (c.object, c.className), 0);
		EXPECT_EQ (documentOf (c.object, c.className), "none");
	}
}
