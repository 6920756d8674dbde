// The project model's stored forms (inside project files): a list node of
// parts, an array node, an event list or a group read from crafted bytes as
// an object record of the binary archive or from an XML attribute document,
// then used the way the program does: placed into a project tree (attached,
// instance counts), walked and sought with accessors, converted through
// contexts, its parts cut in two and joined again, detached, and stored once
// more.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bits 2 and 3
// the class: list node, array node, event list, group), then the bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "model/context/mcontext.h"
#include "model/data/meventlist.h"
#include "model/modeltestsupport.h"
#include "model/nodes/marraynode.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"

#include <vector>

DEFINE_FCLASS (MTestNote, &MEvent::metaClass, 0);
DEFINE_FCLASS (MTestPart, &MPartEvent::metaClass, 0);
DEFINE_FCLASS (MTestTrack, &MPartEvent::metaClass, 0);

namespace projectmodel_fuzz {

constexpr const char8* kRootName = "Fuzz";
constexpr int32 kMostVisited = 64;
const char8* const kClasses[] = {"MPartNode", "MArrayNode", "MEventList", "MGroupEvent"};

void cutAndJoin (MContext& context, MEvent* event)
{
	const double start = context.getGlobalStart (event);
	const double end = context.getGlobalEnd (event);
	MEvent* first = nullptr;
	MEvent* second = nullptr;
	if (!event->split (context, first, second, start + (end - start) / 2))
		return;
	if (MEvent* joined = first->mergeWith (context, second))
		joined->release ();
	first->release ();
	second->release ();
}

void walk (MContext& context, MDataNode* node, int depth)
{
	if (!node || depth > 4)
		return;
	node->countInstances ();
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kRead));
	if (!accessor)
		return;
	accessor->count ();
	for (double time : {-1., 0., 0.5, 7., 1e9})
	{
		accessor->seek (time);
		accessor->findNearest (time);
	}
	std::vector<MEvent*> children;
	for (accessor->first (); !accessor->isDone () && (int32)children.size () < kMostVisited;)
		children.push_back (accessor->next ());
	accessor = nullptr;
	for (MEvent* child : children)
	{
		context.getGlobalStart (child);
		context.getGlobalLength (child);
		context.getGlobalOffset (child);
		context.toGlobalMusical (child->getStart ());
		context.findOverlaps (child, nullptr, nullptr);
		if (child->getChildNode ())
		{
			MContext inner (&context, child);
			walk (inner, child->getChildNode (), depth + 1);
		}
		if (depth == 0)
			cutAndJoin (context, child);
	}
}

/** Places the node into a project under a part, walks it and takes it out again. */
void use (MDataNode* node)
{
	MTestRoot root;
	auto* holder = new MTestPart (0., 3600., node);
	if (!root.getChildNode ()->insertChild (holder))
	{
		holder->release ();
		return;
	}
	{
		MContext top (&root);
		MContext context (&top, holder);
		walk (context, node, 0);
	}
	root.deliver (*UpdateHandler::instance ());
	// Removed events keep their root (undo puts them back); what outlives the
	// root is detached from it first, as a closing root does.
	root.getChildNode ()->removeChild (holder);
	holder->attachToRoot (nullptr);
	holder->release ();
	vdfuzz::exercise (node);
}

void use (CmObject* object)
{
	if (auto* node = FCast<MDataNode> (object))
		use (node);
	else if (auto* list = FCast<MEventList> (object))
	{
		auto node = IPtr<MPartNode>::adopt (new MPartNode);
		int32 taken = 0;
		while (CmIDLink* link = list->getFirst ())
		{
			link->addRef (); // ours, whatever the list gives up on removal
			list->remove (link);
			if (taken++ >= kMostVisited || !node->insertChild (static_cast<MEvent*> (link)))
				link->release ();
		}
		use (node.get ());
	}
	else if (auto* group = FCast<MGroupEvent> (object))
	{
		use (group->getChildNode ());
		vdfuzz::exercise (group);
	}
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	const uint8_t mode = in.mode;
	FMemoryStream& stream = in.stream;
	const char8* className = kClasses[(mode >> 2) & 3];

	IPtr<CmObject> object;
	if (mode & 2)
	{
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		{
			FXmlArchive reader (&stream, FXmlArchive::kRead);
			reader.readSet (kRootName, *set);
		}
		FObject* created = ClassFactory::instance ()->createObject (className);
		object = IPtr<CmObject>::adopt (FCast<CmObject> (created));
		if (!object)
		{
			if (created)
				created->release ();
			return 0;
		}
		object->loadAttributes (*set);
	}
	else
	{
		FNewArchive archive (&stream, false);
		object = IPtr<CmObject>::adopt (archive.readObject (className));
	}
	if (object)
		use (object.get ());
	return 0;
}

// Content with notes of both kinds, a part sharing it twice, and a nested part.
IPtr<MPartNode> sampleTrack ()
{
	auto take = IPtr<MPartNode>::adopt (new MPartNode (u"Take"));
	for (int32 i = 0; i < 6; i++)
	{
		auto* note = new MTestNote (i * 0.75, 1., i % 2 ? MEvent::kOrderByPriority : MEvent::kOrderByStart);
		note->setInt (0x6E696147, i);
		take->insertChild (note);
	}
	auto inner = IPtr<MPartNode>::adopt (new MPartNode (u"Inner"));
	inner->insertChild (new MTestNote (0.25, 0.5));
	take->insertChild (new MTestPart (1., 2., inner.get ()));
	auto track = IPtr<MPartNode>::adopt (new MPartNode (u"Track"));
	track->insertChild (new MTestPart (2., 4., take.get ()));
	track->insertChild (new MTestPart (9., 4., take.get ()));
	return track;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	IPtr<MPartNode> track = sampleTrack ();
	auto array = IPtr<MArrayNode>::adopt (new MArrayNode (u"Tempo"));
	for (double start : {0., 4., 8.})
		array->insertChild (new MTestNote (start, 4., MEvent::kOrderByVertical));
	MEventList list;
	list.ownership = CmContainer::kOwns;
	list.append (new MTestNote (1., 2.));
	list.append (new MTestPart (3., 1., track.get ()));
	auto group = IPtr<MGroupEvent>::adopt (new MGroupEvent);
	group->setChildNode (track.get ());
	CmObject* samples[] = {track.get (), array.get (), &list, group.get ()};
	for (uint8_t kind = 0; kind < 4; kind++)
		for (uint8_t form = 0; form < 3; form++)
		{
			const uint8_t mode = (uint8_t)((kind << 2) | (form == 2 ? 2 : form));
			FMemoryStream stream;
			vdfuzz::beginModeSeed (stream, mode);
			if (mode & 2)
			{
				auto set = IPtr<FAttributes>::adopt (new FAttributes);
				samples[kind]->storeAttributes (*set);
				FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kRootName, *set);
			}
			else
			{
				FNewArchive writer (&stream, true);
				writer.writeObject (samples[kind]);
			}
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
}

} // namespace projectmodel_fuzz

VD_FUZZ_TARGET (projectmodel, projectmodel_fuzz::fuzzOne, projectmodel_fuzz::writeSeeds)
