#include "export/job/paudioexportchanneldesc.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audiostream.h"

DEFINE_FCLASS (PAudioExportChannelDesc, &CmObject::metaClass, 0);

PAudioExportChannelDesc::PAudioExportChannelDesc (KPXChannel* channel) : channel (channel) {}

PAudioExportChannelDesc::PAudioExportChannelDesc (const PAudioExportChannelDesc& other)
: CmObject (other),
  name (other.name),
  source (other.source),
  fileChannels (other.fileChannels),
  split (other.split),
  mono (other.mono),
  monoGain (other.monoGain),
  arrangement (other.arrangement),
  channel (other.channel),
  attributes (other.attributes)
{
	for (const Output& output : other.outputs)
	{
		Output path;
		path.path = output.path;
		path.channels = output.channels;
		outputs.push_back (std::move (path));
	}
}

PAudioExportChannelDesc::~PAudioExportChannelDesc ()
{
	closeOutputs ();
}

AudioAccessor* PAudioExportChannelDesc::getAccessor (int32 index) const
{
	return index >= 0 && size_t (index) < outputs.size () ? outputs[size_t (index)].accessor : nullptr;
}

int32 PAudioExportChannelDesc::countAccessors () const
{
	int32 count = 0;
	for (const Output& output : outputs)
		count += output.accessor ? 1 : 0;
	return count;
}

void PAudioExportChannelDesc::closeOutputs ()
{
	for (Output& output : outputs)
	{
		delete output.accessor;
		output.accessor = nullptr;
		if (output.stream)
		{
			// The file's length in seconds under the name a reader gives a
			// file's duration (its frames over its rate), also in the iXML
			// written at the close: the project's length stood there, a
			// length the file does not have.
			if (output.file && output.file->getSampleRate () > 0)
				attrs::setFloat (&output.file->getAttributes (), "MediaDuration",
				                 double (output.file->getFrameCount ()) / double (output.file->getSampleRate ()), 2);
			// Closing finishes the header: sizes, bext, iXML. A file on a
			// full disk keeps its whole frames stated.
			output.stream->close ();
			output.stream->release ();
			output.stream = nullptr;
		}
		if (output.file)
		{
			output.file->setModified (false);
			output.file->release ();
			output.file = nullptr;
		}
	}
}
