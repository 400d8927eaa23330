// The root of everything the window list keeps and draws each frame.
#pragma once

#include "win_types.h"

class CDrawObject {
public:
    CDrawObject() = default;
    // Takes the object out of the window list, so the list never keeps a
    // pointer to a destroyed object (no Reset: the subclass is gone).
    virtual ~CDrawObject();
    CDrawObject(const CDrawObject&) = delete;
    CDrawObject& operator=(const CDrawObject&) = delete;

    // Slots 0-6; every subclass keeps this order.
    virtual void Reset() {}
    virtual void Render() {}
    virtual void Update() {}
    virtual void Animate() {}
    virtual void Poll() {}
    virtual bool Create() { return true; }
    virtual void Release() {}

    BYTE GetGroupFlag() const { return m_bGroup; }
    void SetGroupFlag(BYTE b) { m_bGroup = b; }
    BYTE GetCancelFlag() const { return m_bCancel; }
    void SetCancelFlag(BYTE b) { m_bCancel = b; }

    // Set by UpdateAllWindows, cleared when the object is added to the list.
    BYTE m_bUpdated = 0;
    // CloseGroupWindows takes out the objects that carry it.
    BYTE m_bGroup = 0;
    // A non-modal menu tick may hand back the cancel result.
    BYTE m_bCancel = 0;
};
