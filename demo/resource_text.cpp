/*
 * Finds, loads and locks a resource in that order; a failed step leaves the text null, and the
 * destructor frees only what was loaded.
 */
#include "resource_text.h"

CResourceText::CResourceText(int id, const char *type, const qfw::ResourceModule *module) {
    m_hResource = qfw::FindResource(module, id, type);
    if (!m_hResource)
        return;
    m_dwSize = qfw::SizeofResource(module, m_hResource);
    m_hGlobal = qfw::LoadResource(module, m_hResource);
    if (m_hGlobal)
        m_pText = static_cast<const char *>(qfw::LockResource(m_hGlobal));
}

CResourceText::~CResourceText() {
    if (m_hGlobal)
        qfw::FreeResource(m_hGlobal);
}
