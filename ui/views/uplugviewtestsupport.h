// Test plug-in editors of ours. TestPlugView, behind IPlugView: it logs
// every call, keeps its size, can be resizable (then it corrects sizes to
// even widths), may answer a platform type or not, and in throwing mode
// raises from every call as a faulty plug-in would; it may answer sizes no
// view can have. It can ask its frame for a new size. TestOldPlugView is the same for the old-style interfaces
// (IPlugViewObsolete, IPlugView2Obsolete), asking its IPlugFrameObsolete.
#pragma once

#include "components/iplugview.h"
#include "ui/views/iplugviewobsolete.h"
#include "core/fobject.h"
#include "core/iptr.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace uitest {

class TestPlugView : public FObject, public IPlugView
{
public:
	explicit TestPlugView (int32 width = 200, int32 height = 100) : size{0, 0, width, height} {}

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlugView::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlugView*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult supportsPlatformType (const char8* type) override
	{
		call ("supports");
		return supportsAll || (type && std::strcmp (type, "X11Window") == 0) ? kResultOk : kResultFalse;
	}
	tresult attachToParent (void* newParent, const char8* type) override
	{
		call ("attach");
		parent = newParent;
		parentType = type ? type : "";
		return kResultOk;
	}
	tresult detachFromParent () override
	{
		call ("detach");
		parent = nullptr;
		return kResultOk;
	}
	tresult onWheel (float distance) override
	{
		call ("wheel");
		wheel += distance;
		return usesEvents ? kResultOk : kResultFalse;
	}
	tresult onKeyDown (char16 key, int16 keyCode, int16 modifiers) override
	{
		call ("keydown");
		lastKey = key;
		lastKeyCode = keyCode;
		lastModifiers = modifiers;
		return usesEvents ? kResultOk : kResultFalse;
	}
	tresult onKeyUp (char16 key, int16, int16) override
	{
		call ("keyup");
		lastKey = key;
		return usesEvents ? kResultOk : kResultFalse;
	}
	tresult getSize (Kpx::ViewRect* out) override
	{
		call ("getsize");
		if (!out)
			return kInvalidArgument;
		*out = answersAbsurdSizes ? Kpx::ViewRect{0, 0, -1, 1 << 30} : size;
		return kResultOk;
	}
	tresult onSize (Kpx::ViewRect* newSize) override
	{
		call ("size");
		if (newSize)
			size = *newSize;
		return kResultOk;
	}
	tresult onFocus (Kpx::TBool state) override
	{
		call (state ? "focus" : "unfocus");
		return kResultOk;
	}
	tresult setFrame (IPlugFrame* newFrame) override
	{
		call (newFrame ? "frame" : "noframe");
		frame = IPtr<IPlugFrame>::share (newFrame);
		return kResultOk;
	}
	tresult canResize () override
	{
		call ("canresize");
		return resizable ? kResultOk : kResultFalse;
	}
	tresult constrainSize (Kpx::ViewRect* rect) override
	{
		call ("constrain");
		if (rect && answersAbsurdSizes)
			*rect = Kpx::ViewRect{INT32_MIN, 0, INT32_MAX, 10};
		else if (rect && ((rect->right - rect->left) & 1))
			rect->right++; // even widths only
		return kResultOk;
	}

	/** The plug-in asks its frame for a new size. */
	tresult askResize (int32 width, int32 height)
	{
		Kpx::ViewRect wanted{0, 0, width, height};
		return frame ? frame->requestResize (this, &wanted) : kResultFalse;
	}

	std::string log; ///< "name;" per call
	Kpx::ViewRect size;
	void* parent = nullptr;
	std::string parentType;
	IPtr<IPlugFrame> frame;
	float wheel = 0.f;
	char16 lastKey = 0;
	int16 lastKeyCode = 0;
	int16 lastModifiers = 0;
	bool resizable = false;
	bool supportsAll = false;
	bool usesEvents = true;
	bool throws = false;
	bool answersAbsurdSizes = false; ///< sizes and corrections no view can have

private:
	void call (const char* name)
	{
		log += name;
		log += ';';
		if (throws)
			throw std::runtime_error ("test plug-in view fault");
	}
};

class TestOldPlugView : public FObject, public IPlugView2Obsolete
{
public:
	explicit TestOldPlugView (int32 width = 120, int32 height = 60) : size{0, 0, width, height} {}

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (throwsOnQuery)
			throw std::runtime_error ("test old-style view fault");
		if (IPlugViewObsolete::iid.equals (_iid) || IPlugView2Obsolete::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlugView2Obsolete*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	/** With throwsOnRelease, a release that leaves it alive raises after
	 * counting (nothing leaks). */
	uint32 release () override
	{
		const bool raise = throwsOnRelease; // read before the object may go
		const uint32 left = FObject::release ();
		if (raise && left > 0)
			throw std::runtime_error ("test old-style view fault");
		return left;
	}

	tresult attached (void*) override { return call ("attached"); }
	tresult removed () override { return call ("removed"); }
	tresult idle () override { return call ("idle"); }
	tresult onWheel (float) override { return call ("wheel"); }
	tresult onKeyDown (char8, int32, int32) override { return call ("keydown"); }
	tresult onSize (Kpx::ViewRect* newSize) override
	{
		call ("size");
		if (newSize)
			size = *newSize;
		return kResultOk;
	}
	tresult onFocus (Kpx::TBool state) override { return call (state ? "focus" : "unfocus"); }
	tresult getSize (Kpx::ViewRect* out) override
	{
		call ("getsize");
		if (out)
			*out = size;
		return kResultOk;
	}
	tresult setFrame (IPlugFrameObsolete* newFrame) override
	{
		frame = newFrame;
		return call (newFrame ? "frame" : "noframe");
	}
	tresult onKeyUp (char8, int32, int32) override { return call ("keyup"); }

	/** The plug-in asks its frame for a new size. */
	tresult askResize (const Kpx::ViewRect& wanted)
	{
		Kpx::ViewRect copy = wanted;
		return frame ? frame->resizeView (this, &copy) : kResultFalse;
	}

	std::string log; ///< "name;" per call
	Kpx::ViewRect size;
	IPlugFrameObsolete* frame = nullptr; // the host's, not counted
	bool throws = false;
	bool throwsOnQuery = false;
	bool throwsOnRelease = false;

private:
	tresult call (const char* name)
	{
		log += name;
		log += ';';
		if (throws)
			throw std::runtime_error ("test old-style view fault");
		return kResultOk;
	}
};

} // namespace uitest
