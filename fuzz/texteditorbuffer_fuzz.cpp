// Text editor buffers (project notes) from outside bytes: the binary body of
// both versions, object records of a binary archive, and the attribute form
// (an XML document). What was read is used as the program uses a note:
// copied, previewed, stored again in both forms.
//
// Input: one mode byte (0 version 1 body, 1 version 0 body, 2 object records,
// 3 XML attribute form), then the bytes.
#include "fuzzobjects.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/cmbuffer.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "ui/texteditor/utexteditor.h"

#include <cstdint>

namespace texteditorbuffer_fuzz
{

constexpr const char8* kRoot = "TextEditorBuffer";

// The buffer's body alone under a chosen class version, as a record's reader
// hands it over.
class BodyArchive : public FArchive
{
public:
	BodyArchive (FStream* stream, bool writing, int32 classVersion) : FArchive (stream, writing)
	{
		version = classVersion;
	}
	bool writeObjectEx (CmObject*, bool) override { return false; }
	CmObject* readObjectEx (const char8*, bool) override { return nullptr; }
	bool writeClassHeader (const MetaClass*) override { return false; }
	const MetaClass* readClassHeader () override { return nullptr; }
};

void useBuffer (UTextEditorBuffer& buffer)
{
	buffer.isEmpty ();
	buffer.getCursor ();
	buffer.hasText ();
	String preview;
	buffer.getPreview (preview, 128);
	for (bool wide : {true, false})
	{
		FMemoryStream written;
		buffer.writeTo (written, wide);
	}
	auto copy = IPtr<UTextEditorBuffer>::adopt (buffer.clone ());
	FAttributes form;
	copy->storeAttributes (form);
	UTextEditorBuffer again;
	again.loadAttributes (form);
	FMemoryStream stream;
	BodyArchive archive (&stream, true, 1);
	buffer.store (archive);
	buffer.detectUtf8 ();
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte () % 4;
	vdfuzz::Bytes body = input.rest ();
	IPtr<FMemoryStream> stream = IPtr<FMemoryStream>::adopt (new FMemoryStream (body.data (), (int64)body.size ()));
	switch (mode)
	{
	case 0:
	case 1:
	{
		BodyArchive archive (stream.get (), false, mode == 0 ? 1 : 0);
		UTextEditorBuffer buffer;
		buffer.load (archive);
		useBuffer (buffer);
		break;
	}
	case 2:
	{
		FNewArchive archive (stream.get (), false);
		vdfuzz::useReadObjects<UTextEditorBuffer> (archive, "UTextEditorBuffer", useBuffer);
		break;
	}
	default:
	{
		FAttributes form;
		FXmlArchive archive (stream.get (), FXmlArchive::kRead);
		UTextEditorBuffer buffer;
		if (archive.readSet (kRoot, form))
			buffer.loadAttributes (form);
		useBuffer (buffer);
	}
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	UTextEditorBuffer wide;
	wide.setText (u"Take 3: vocals \u00e9, redo the bridge\r\n\tdrums ok");
	wide.setCursor (12);
	UTextEditorBuffer narrow;
	narrow.setBytes ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\nnote", 44);
	narrow.setCursor (3);
	for (UTextEditorBuffer* buffer : {&wide, &narrow})
	{
		{
			FMemoryStream stream;
			BodyArchive archive (&stream, true, 1);
			buffer->store (archive);
			seeds.push_back (vdfuzz::withMode (0, stream));
		}
		{
			FMemoryStream stream;
			FNewArchive archive (&stream, true);
			archive.writeObject (buffer);
			seeds.push_back (vdfuzz::withMode (2, stream));
		}
		{
			FMemoryStream stream;
			FAttributes form;
			buffer->storeAttributes (form);
			FXmlArchive archive (&stream, FXmlArchive::kWrite);
			archive.writeSet (kRoot, form);
			seeds.push_back (vdfuzz::withMode (3, stream));
		}
	}
	// The oldest body: the buffer's bytes, the cursor and two unused words.
	FMemoryStream stream;
	BodyArchive archive (&stream, true, 0);
	CmBuffer bytes ("Mix notes", 10);
	CmBuffer::storeBuffer (bytes, archive);
	stream.writeInt32 (4);
	stream.writeInt32 (0);
	stream.writeInt32 (0);
	seeds.push_back (vdfuzz::withMode (1, stream));
}

} // namespace texteditorbuffer_fuzz

VD_FUZZ_TARGET (texteditorbuffer, texteditorbuffer_fuzz::fuzzOne, texteditorbuffer_fuzz::writeSeeds)
