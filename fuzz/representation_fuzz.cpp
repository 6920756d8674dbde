// Remote representation documents (representation files and what a plug-in
// writes for itself): read into a tree whose identity the mode chooses, the
// tree walked through the interfaces the remote side uses (pages, layers,
// displays, curve samples, links), written again and read back: what we
// wrote must read into the same shape. The "plugin" record read is
// bounded and reads back the same from what we write. Then resized both
// ways.
//
// Input: one mode byte (bit 0: the root has the vendor "Reedwick", bit 1:
// the name "RW5MC", bit 2: layers per cell set to 2 afterwards), then the
// document.
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "plugins/builtin/remoterepresentation.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"

#include <cstdlib>
#include <string>

namespace representation_fuzz {

void walk (RepresentationRootBase& root)
{
	char16 buffer[80];
	float samples[9];
	for (int32 p = 0; p < root.FNode::countChildren (); p++)
	{
		KpxPlugDevice::IPage* page = root.getPage (p);
		if (!page)
			continue;
		page->getUnitID ();
		page->findUnresolvedLinkLayer ();
		page->findLayerByAttribute ("style", u"round");
		auto* node = static_cast<RepresentationPage*> (page);
		for (int32 c = 0; c < node->FNode::countChildren (); c++)
			for (int32 l = 0; l < 4; l++)
				if (KpxPlugDevice::ILayer2* layer = page->getLayer (c, l))
				{
					layer->getType ();
					layer->getParameterTag ();
					layer->getAttributes ();
					layer->getCurveValues (samples, 9);
					layer->getCurveValues (samples, 1);
					if (KpxPlugDevice::INode* linked = layer->getLinkedPage ())
						linked->getName ();
					for (KpxPlugDevice::IDisplay* display : {layer->getTitleDisplay (), layer->getValueDisplay ()})
						if (display)
						{
							display->getParameterTag ();
							display->getName (0, buffer);
							display->getBestName (buffer, 8);
						}
				}
	}
	root.getPageByUnitID (1);
}

std::string rewritten (RepresentationRootBase& root)
{
	FMemoryStream stream;
	root.writeRepresentation (stream, 0);
	return std::string ((const char*)stream.getData (), size_t (stream.getSize ()));
}

void read (RepresentationRootBase& root, const std::string& text)
{
	FMemoryStream stream;
	stream.writeRaw (text.data (), (int64)text.size ());
	stream.rewind ();
	root.loadFromStream (&stream);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	RepresentationIdentity identity;
	if (mode & 1)
		RepresentationIdentity::setField (identity.vendor, "Reedwick");
	if (mode & 2)
		RepresentationIdentity::setField (identity.name, "RW5MC");

	auto root = IPtr<RepresentationRootBase>::adopt (new RepresentationRootBase (&identity, 8));
	{
		FMemoryStream stream (body.data (), (int64)body.size ());
		root->loadFromStream (&stream);
	}
	walk (*root);

	// The plug-in record: bounded, and the same once written and read.
	const PluginTag& tag = root->getPluginTag ();
	if (tag.name.size () > PluginTag::kMaxText || tag.vendor.size () > PluginTag::kMaxText)
		std::abort ();
	{
		FMemoryStream stream;
		stream.writeStr8 ("<kpxXML>", false);
		tag.writeXml (stream, 1);
		stream.writeStr8 ("</kpxXML>", false);
		auto record = IPtr<RepresentationRootBase>::adopt (new RepresentationRootBase (&identity, 8));
		read (*record, std::string ((const char*)stream.getData (), size_t (stream.getSize ())));
		const PluginTag& back = record->getPluginTag ();
		if (back.hasClassId != tag.hasClassId || (tag.hasClassId && !(back.classId == tag.classId)) ||
		    back.name != tag.name || back.vendor != tag.vendor)
			std::abort ();
	}

	// What we write must read back: after one round (node names made
	// unique, links by name) writing and reading again changes nothing.
	const std::string once = rewritten (*root);
	auto again = IPtr<RepresentationRootBase>::adopt (new RepresentationRootBase (&root->getIdentity (), 8));
	read (*again, once);
	const std::string twice = rewritten (*again);
	auto third = IPtr<RepresentationRootBase>::adopt (new RepresentationRootBase (&root->getIdentity (), 8));
	read (*third, twice);
	if (rewritten (*third) != twice)
		std::abort ();

	root->setLayerCount ((mode & 4) ? 2 : 1);
	root->setCellCount (3);
	walk (*root);
	return 0;
}

/** Trees made in code, written by our writer: link, LED and switch layers,
 * displays of several names, a curve, an empty cell. */
void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	RepresentationIdentity identity;
	RepresentationIdentity::setField (identity.vendor, "Reedwick");
	RepresentationIdentity::setField (identity.name, "RW5MC");
	for (int32 variant = 0; variant < 2; variant++)
	{
		auto root = IPtr<RepresentationRootBase>::adopt (new RepresentationRootBase (&identity, 3));
		root->setLayerCount (2);
		auto* first = FCast<RepresentationPage> (root->addDefaultChild ());
		auto* second = FCast<RepresentationPage> (root->addDefaultChild ());
		first->setBothNames ("Main");
		second->setBothNames ("Sends & \"more\"");
		RepresentationLayer* led = first->getLayerNode (0, 0);
		led->setType (RepresentationLayer::kLed);
		led->setParameterTag (4205);
		led->setTitleNames (u"Frequency");
		led->getAttributeSet ().setText8 ("ledStyle", "wrapLeft");
		led->getAttributeSet ().setFloat ("turnsPerFullRange", 1.5);
		RepresentationCurve* curve = led->createCurve ();
		RepresentationCurve::Segment* segment = curve->appendSegment ();
		segment->order = 2;
		segment->startX = 0.25, segment->endX = 0.75;
		RepresentationLayer* link = first->getLayerNode (1, 0);
		link->setType (RepresentationLayer::kLink);
		link->linkPage (second);
		second->setTitle (String ("Sends & \"more\""));
		RepresentationLayer* push = first->getLayerNode (1, 1);
		push->setParameterTag (4201);
		push->getAttributeSet ().setText8 ("switchStyle", "pushIncLooped");
		push->createDisplay (false, {String ("On"), String ("1")}, 0);
		if (variant == 1)
			second->setCellCount (4, 0); // a cell without layers
		FMemoryStream stream;
		// The second variant is a whole file with its plug-in record.
		PluginTag tag;
		tag.classId = FUID (0x0BEE0000, 1, 2, 3);
		tag.hasClassId = true;
		tag.name = "Desk <Comp> & \"Co\"";
		tag.vendor = "W\xC3\xA4rme Audio";
		if (variant == 1)
		{
			stream.writeStr8 ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<kpxXML version=\"1.0\">\r", false);
			tag.writeXml (stream, 1);
		}
		root->writeRepresentation (stream, 0);
		if (variant == 1)
			stream.writeStr8 ("</kpxXML>\r", false);
		vdfuzz::Bytes bytes = vdfuzz::bytesOf (stream);
		bytes.insert (bytes.begin (), uint8_t (variant == 0 ? 3 : 7));
		seeds.push_back (bytes);
	}
}

} // namespace representation_fuzz

VD_FUZZ_TARGET (representation, representation_fuzz::fuzzOne, representation_fuzz::writeSeeds)
