// The audio event's IAudioEvent face: a small object inside the event that
// forwards its reference counting to the event, so the event's own getters
// (which hand out model objects) keep their names.
#include "audio/clips/paudioclip.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/events/iaudioevent.h"
#include "audio/events/maudioevent.h"
#include "model/commands/pprojectedit.h"
#include "model/context/meditcontext.h"

namespace {

// Yields null both for a null pointer and for an object of another type, so callers that must tell
// "nothing given" from "wrong thing given" test the argument themselves, as setClip does. The
// result carries no reference of its own.
template <class T> T* objectOf (FUnknown* unknown)
{
	FObject* object = nullptr;
	if (!unknown || unknown->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return nullptr;
	object->release (); // the caller's reference holds it
	return FCast<T> (object);
}

/** The edit when it collects commands; null for none or an immediate one. */
PProjectEdit* collectingEdit (FUnknown* edit)
{
	auto* projectEdit = objectOf<PProjectEdit> (edit);
	// An object that is not a project edit also gives null here, so the setters below then change
	// the event at once instead of refusing.
	return projectEdit && projectEdit->getEditMode () != PProjectEdit::kImmediate ? projectEdit : nullptr;
}

} // namespace

// Has no reference count of its own: holding the face holds the event. The setters share one
// pattern: a collecting edit gets a command built with the context's data node, otherwise the
// event is changed directly. They return 0 when done and 2 for an argument they cannot use, before
// anything has changed.
class MAudioEventFace : public IAudioEvent
{
public:
	explicit MAudioEventFace (MAudioEvent& event) : event (event) {}
	virtual ~MAudioEventFace () = default;

	tresult queryInterface (const TUID iid, void** obj) override { return event.queryInterface (iid, obj); }
	uint32 addRef () override { return event.addRef (); }
	uint32 release () override { return event.release (); }

	IAudioClip* getClip () override { return event.getClip (); }
	tresult setClip (IProjectContext* context, FUnknown* clip, FUnknown* edit) override
	{
		PAudioClip* value = nullptr;
		// A null clip passes and takes the clip away; only a non-null object that is no clip is
		// refused.
		if (clip && !(value = objectOf<PAudioClip> (clip)))
			return 2;
		if (PProjectEdit* collecting = collectingEdit (edit))
		{
			auto* editContext = objectOf<MEditContext> (context);
			if (!editContext)
				return 2;
			collecting->submitCommand (new MAudioClipReplaceCommand (&event, editContext->getDataNode (), value));
			return 0;
		}
		// Only an event of zero length takes its size from the clip: 44100 frames give length
		// 44100, while an event already 10000 long keeps its 10000.
		if (value && event.getLength () == 0)
			event.setLength ((double)value->getFrameCount ());
		event.setClip (value);
		return 0;
	}
	const char16* getDescription () override { return event.getDescriptionText (); }
	tresult setDescription (IProjectContext* context, const char16* text, FUnknown* edit) override
	{
		if (PProjectEdit* collecting = collectingEdit (edit))
		{
			// The context matters only for the command's data node, so without a collecting edit a
			// null context is accepted.
			MContext* inside = objectOf<MContext> (context);
			if (!inside)
				return 2;
			collecting->submitCommand (new MAEDescriptionCommand (&event, inside->getDataNode (), text));
			return 0;
		}
		event.setDescriptionText (text);
		return 0;
	}
	float getVolume () override { return event.getVolume (); }
	tresult setVolume (IProjectContext* context, float volume, FUnknown* edit) override
	{
		if (PProjectEdit* collecting = collectingEdit (edit))
		{
			MContext* inside = objectOf<MContext> (context);
			if (!inside)
				return 2;
			collecting->submitCommand (new MAudioVolumeCommand (&event, inside->getDataNode (), volume));
			return 0;
		}
		event.setVolume (volume);
		return 0;
	}
	double getFadeInLength (IProjectContext* context) override
	{
		MContext* inside = objectOf<MContext> (context);
		// Without a usable context the answer is 0, which a caller cannot tell from an event that
		// has no fade-in.
		return inside ? inside->toGlobalLength (&event, event.getFadeInLength ()) : 0.;
	}
	tresult setFadeInLength (IProjectContext* context, double length, FUnknown* edit) override
	{
		MContext* inside = objectOf<MContext> (context);
		if (!inside)
			return 2;
		// Converted before the mode is looked at, so the command and the direct call get the same
		// local value. For an event counted in samples at 44.1 kHz, 0.5 s becomes 22050.
		const double local = inside->toLocalLength (&event, length);
		if (PProjectEdit* collecting = collectingEdit (edit))
			collecting->submitCommand (new MFadeInLengthCommand (&event, inside->getDataNode (), local));
		else
			event.setFadeInLength (local);
		return 0;
	}
	double getFadeOutLength (IProjectContext* context) override
	{
		MContext* inside = objectOf<MContext> (context);
		return inside ? inside->globalLengthBeforeEnd (&event, event.getFadeOutLength ()) : 0.;
	}
	tresult setFadeOutLength (IProjectContext* context, double length, FUnknown* edit) override
	{
		MContext* inside = objectOf<MContext> (context);
		if (!inside)
			return 2;
		// The fade-out lies before the event's end, so it uses another conversion than the
		// fade-in. It has to stay the counterpart of the one in getFadeOutLength, or a length just
		// set would not read back the same.
		const double local = inside->toLocalLengthBefore (&event, length);
		if (PProjectEdit* collecting = collectingEdit (edit))
			collecting->submitCommand (new MFadeOutLengthCommand (&event, inside->getDataNode (), local));
		else
			event.setFadeOutLength (local);
		return 0;
	}
	IAudioEvent* getNextCrossfadePartner () override { return faceOf (event.getNextCrossfadePartner ()); }
	IAudioEvent* getPreviousCrossfadePartner () override { return faceOf (event.getPreviousCrossfadePartner ()); }
	tresult setNextCrossfadePartner (IProjectContext* context, FUnknown* partner, FUnknown* edit) override
	{
		// Anything that is not an audio event turns into null, and null unlinks the present
		// partner rather than being an error.
		MAudioEvent* value = objectOf<MAudioEvent> (partner);
		if (PProjectEdit* collecting = collectingEdit (edit))
		{
			MContext* inside = objectOf<MContext> (context);
			if (!inside)
				return 2;
			collecting->submitCommand (new MCrossFadeLinkCommand (&event, value, inside->getDataNode ()));
			return 0;
		}
		event.linkCrossfadePartner (value);
		return 0;
	}

private:
	// Callers get a borrowed pointer, valid only as long as the partner event lives; they must not
	// release it.
	static IAudioEvent* faceOf (MAudioEvent* other)
	{
		IAudioEvent* face = nullptr;
		if (!other || other->queryInterface (IAudioEvent::iid, reinterpret_cast<void**> (&face)) != kResultOk)
			return nullptr;
		face->release (); // no reference for the caller: the model holds the event
		return face;
	}

	// A plain reference, not a counted one: the event owns this object, and a counted reference
	// back would keep the event alive for good.
	MAudioEvent& event;
};

// Made on first request and then kept, so repeated calls give the same pointer and faces can be
// compared by address. No reference is added for the caller.
IAudioEvent* MAudioEvent::getFace ()
{
	if (!face)
		face = new MAudioEventFace (*this);
	return face;
}

void MAudioEvent::deleteFace ()
{
	delete face;
	// Cleared so that a later getFace makes a new object; face pointers handed out earlier are
	// dead from here on.
	face = nullptr;
}
