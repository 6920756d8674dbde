// The pan of a panner device as the project holds it, so that the user's
// move of it counts as an unsaved change while the program's own shaping of
// the panner does not. Both touch the device: the program when it routes
// the panner to a bus of another width, sets the pan law or restores it,
// the user when he drags or types a pan or picks a stereo mode. The mark
// notes the pan (both pans of a stereo pair and the stereo mode) where the
// project's pan is known: at the panner's making, its restore or load, the
// project's save, and after a shaping of a panner the user had not moved
// (the first shaping of a stereo pair spreads it wide apart). Main thread.
#pragma once

class PDeviceNode;

class KpxPanMark
{
public:
	/** The panner's pan, second pan and stereo mode become the ones the
	 * project holds; without a panner, none is noted. */
	void note (PDeviceNode* panner);
	/** The panner touched with a pan or the stereo mode away from the ones
	 * noted; false while none is noted. */
	bool moved (PDeviceNode* panner) const;

	/** Calls shape (the program's shaping of the panner) and notes the pan
	 * it leaves, unless the user had moved the pan before: that move still
	 * counts against the pan saved. */
	template <class Shape> void shapeKeeping (PDeviceNode* panner, Shape&& shape)
	{
		const bool wasMoved = moved (panner);
		shape ();
		if (!wasMoved)
			note (panner);
	}

private:
	static constexpr int kCount = 3; ///< "panX", "panX2", "stereoPanType"
	float noted[kCount] = {-1.0f, -1.0f, -1.0f}; ///< normalised; negative: none noted
	bool known = false;
};
