// Project files in both forms: the binary container "VLRA" with its roots
// and the XML attribute archive "KorvathenProject", read as the program
// reads a file (the form found from the first bytes, the version rules with
// every record accepted); a project read is written again in both forms and
// its version record probed alone.
//
// Input: one mode byte (bit 1: the file's extension is "zpr" instead of
// "vxpr"), then the file's bytes.
#include "fuzztarget.h"
#include "fuzzobjects.h"

#include "app/project/pappversion.h"
#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "app/project/projectfile.h"
#include "audio/tracks/maudiotrack.h"
#include "core/iptr.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"

#include <vector>

namespace projectfile_fuzz {

void writeBack (PArrangement& document)
{
	auto version = adoptPtr (new PAppVersion (u"Velora Dozu", u"Version 1.1.1", 400, u""));
	ProjectFile::WriteParts parts;
	parts.version = version.get ();
	for (ProjectFile::Form form : {ProjectFile::kBinaryForm, ProjectFile::kXmlForm})
	{
		FMemoryStream out;
		if (form == ProjectFile::kXmlForm)
			ProjectFile::writeXml (out, document, parts);
		else
			ProjectFile::writeBinary (out, document, parts);
	}
	document.getMetadata (true);
	document.getEffectiveSampleRate ();
	document.hasUnsavedChanges (false);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes bytes = input.rest ();
	bytes.push_back (0);
	{
		FMemoryStream stream (bytes.data (), int64 (bytes.size ()) - 1);
		ProjectFile::ReadResult read =
		    ProjectFile::read (stream, (mode & 2) ? u"zpr" : u"vxpr", [] (PAppVersion*) { return true; }, nullptr);
		if (read.document)
			writeBack (*read.document);
	}
	{
		FMemoryStream stream (bytes.data (), int64 (bytes.size ()) - 1);
		ProjectFile::readVersion (stream);
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto document = adoptPtr (new PArrangement (nullptr));
	MRoot* root = document->getRoot ();
	auto devices = adoptPtr (new FAttributes);
	devices->setInt ("Device", 1);
	root->setSetupAttributes (devices.get ());
	root->getTrackList ()->insertChild (new MAudioTrackEvent (root, MTrackConnection (), u"In 1"));
	document->author.assign (u"Engineer");
	document->getArrangeSetup ()->sampleRate = 48000.f;
	auto version = adoptPtr (new PAppVersion (u"Velora Dozu", u"Version 1.1.1", 400, u"Pro"));
	ProjectFile::WriteParts parts;
	parts.version = version.get ();
	for (ProjectFile::Form form : {ProjectFile::kBinaryForm, ProjectFile::kXmlForm})
		for (uint8_t mode : {uint8_t (0), uint8_t (2)})
		{
			FMemoryStream stream;
			stream.writeRaw (&mode, 1);
			FMemoryStream file;
			if (form == ProjectFile::kXmlForm)
				ProjectFile::writeXml (file, *document, parts);
			else
				ProjectFile::writeBinary (file, *document, parts);
			stream.writeRaw (file.getData (), file.getSize ());
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
}

} // namespace projectfile_fuzz

VD_FUZZ_TARGET (projectfile, projectfile_fuzz::fuzzOne, projectfile_fuzz::writeSeeds)
