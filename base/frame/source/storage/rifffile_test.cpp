#include "storage/rifffile.h"

#include "storage/fmemorystream.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"
#include "vdtest/bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8>;

using vdtest::operator+;

// Writes a form with the given chunks (id, data) into stream.
void writeForm (FMemoryStream& stream, const char (&formType)[5], const std::vector<std::pair<int32, Bytes>>& chunks)
{
	RiffFile riff (&stream);
	ASSERT_TRUE (riff.beginForm (RiffFile::fourCC (formType)));
	for (const auto& [id, data] : chunks)
	{
		ASSERT_TRUE (riff.beginChunk (id));
		ASSERT_EQ (stream.writeRaw (data.data (), (int64)data.size ()), (int64)data.size ());
		ASSERT_TRUE (riff.endChunk ());
	}
	ASSERT_TRUE (riff.endForm ());
}

TEST (RiffFile, LayoutIsPinnedInBothByteOrders)
{
	const Bytes five {1, 2, 3, 4, 5};
	struct Case
	{
		const char* name;
		int16 byteOrder;
		std::vector<std::pair<int32, Bytes>> chunks;
		Bytes expected;
	};
	const Case cases[] = {
	    {"empty form, big-endian", kBigEndian, {}, vdtest::chars ("RIFF") + Bytes {0, 0, 0, 0} + vdtest::chars ("VLRA")},
	    {"empty form, little-endian", kLittleEndian, {}, vdtest::chars ("FFIR") + Bytes {0, 0, 0, 0} + vdtest::chars ("ARLV")},
	    // form size = 25 - 12; the odd chunk gets no pad byte
	    {"one odd chunk, big-endian",
	     kBigEndian,
	     {{RiffFile::fourCC ("ARCH"), five}},
	     vdtest::chars ("RIFF") + Bytes {0, 0, 0, 13} + vdtest::chars ("VLRA") + vdtest::chars ("ARCH") + Bytes {0, 0, 0, 5} + five},
	    {"one odd chunk, little-endian",
	     kLittleEndian,
	     {{RiffFile::fourCC ("ARCH"), five}},
	     vdtest::chars ("FFIR") + Bytes {13, 0, 0, 0} + vdtest::chars ("ARLV") + vdtest::chars ("HCRA") + Bytes {5, 0, 0, 0} + five},
	    {"two chunks back to back, big-endian",
	     kBigEndian,
	     {{RiffFile::fourCC ("ROOT"), Bytes {7}}, {RiffFile::fourCC ("ARCH"), Bytes {}}},
	     vdtest::chars ("RIFF") + Bytes {0, 0, 0, 17} + vdtest::chars ("VLRA") + vdtest::chars ("ROOT") + Bytes {0, 0, 0, 1, 7} + vdtest::chars ("ARCH") +
	         Bytes {0, 0, 0, 0}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		FMemoryStream stream;
		stream.byteOrder = c.byteOrder;
		writeForm (stream, "VLRA", c.chunks);
		EXPECT_EQ (vdtest::streamBytes (stream), c.expected);
		EXPECT_EQ (stream.tell (), 8) << "endForm leaves the stream after the form size";
	}
}

TEST (RiffFile, ReadsBackChunkByChunk)
{
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	writeForm (stream, "KPMQ",
	           {{RiffFile::fourCC ("CHA2"), Bytes {1, 2, 3}}, {RiffFile::fourCC ("CHA2"), Bytes {4, 5, 6, 7, 8}}});

	RiffFile riff (&stream);
	int32 formType = 0, formSize = 0;
	ASSERT_TRUE (riff.readFormHeader (formType, formSize));
	EXPECT_EQ (formType, RiffFile::fourCC ("KPMQ"));
	EXPECT_EQ (formSize, stream.getSize () - 12);

	std::vector<std::pair<int32, int32>> seen;
	int32 id = 0, size = 0;
	while (riff.readChunkHeader (id, size))
	{
		seen.emplace_back (id, size);
		riff.seek (size, 1);
	}
	EXPECT_EQ (seen, (std::vector<std::pair<int32, int32>> {{RiffFile::fourCC ("CHA2"), 3}, {RiffFile::fourCC ("CHA2"), 5}}));
	EXPECT_EQ (id, 0);
	EXPECT_EQ (size, 0);
}

TEST (RiffFile, ReadFormHeaderRefusesWhatIsNoForm)
{
	struct Case
	{
		const char* name;
		int16 writtenOrder;
		int16 readOrder;
		bool empty;
	};
	const Case cases[] = {
	    {"empty stream", kBigEndian, kBigEndian, true},
	    {"big-endian form read little-endian", kBigEndian, kLittleEndian, false},
	    {"little-endian form read big-endian", kLittleEndian, kBigEndian, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		FMemoryStream stream;
		stream.byteOrder = c.writtenOrder;
		if (!c.empty)
			writeForm (stream, "VLRA", {});
		stream.byteOrder = c.readOrder;
		RiffFile riff (&stream);
		int32 formType = 1, size = 1;
		EXPECT_FALSE (riff.readFormHeader (formType, size));
		EXPECT_EQ (formType, 0);
		EXPECT_EQ (size, 0);
	}
}

TEST (RiffFile, ListSizeCountsAfterTheListType)
{
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	RiffFile riff (&stream);
	ASSERT_TRUE (riff.beginForm (RiffFile::fourCC ("VLRA")));
	ASSERT_TRUE (riff.beginList (RiffFile::fourCC ("LIST"), RiffFile::fourCC ("INFO")));
	stream.writeInt16 (0x0102);
	ASSERT_TRUE (riff.endList ());
	ASSERT_TRUE (riff.endForm ());

	riff.seek (12, 0);
	int32 id = 0, listType = 0, size = 0;
	ASSERT_TRUE (riff.readListHeader (id, listType, size));
	EXPECT_EQ (id, RiffFile::fourCC ("LIST"));
	EXPECT_EQ (listType, RiffFile::fourCC ("INFO"));
	EXPECT_EQ (size, 2);
}

TEST (RiffFile, IndependentReaderSeesTheSameChunks)
{
	if (vdtest::runProgram ({"python3", "-c", "pass"}).first != 0)
		GTEST_SKIP () << "python3 is not available";

	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	writeForm (stream, "VLRA",
	           {{RiffFile::fourCC ("ROOT"), vdtest::chars ("Song")},
	            {RiffFile::fourCC ("ARCH"), Bytes (7, 0xAB)},
	            {RiffFile::fourCC ("ROOT"), vdtest::chars ("Pool")},
	            {RiffFile::fourCC ("ARCH"), Bytes {}}});

	vdtest::TempFolder folder;
	const std::string path = folder.file ("form.riff");
	FILE* file = std::fopen (path.c_str (), "wb");
	ASSERT_NE (file, nullptr);
	ASSERT_EQ (std::fwrite (stream.getData (), 1, (size_t)stream.getSize (), file), (size_t)stream.getSize ());
	std::fclose (file);

	auto [status, output] = vdtest::runProgram ({"python3", "-c", vdtest::kChunkLister, path});
	if (status == 77)
		GTEST_SKIP () << "this python3 has no chunk module";
	ASSERT_EQ (status, 0);
	EXPECT_EQ (output, "RIFF 47 VLRA\nROOT 4\nARCH 7\nROOT 4\nARCH 0\n");
}

} // namespace
