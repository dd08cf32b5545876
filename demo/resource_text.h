// CResourceText: one custom resource found, loaded and locked for as long
// as the object lives.
#ifndef SQZ_RESOURCE_TEXT_H
#define SQZ_RESOURCE_TEXT_H

#include <cstddef>

#include "qfw/resources.h"

class CResourceText {
public:
    // A null module means the application's resource module.
    CResourceText(int id, const char *type, const qfw::ResourceModule *module = nullptr);
    virtual ~CResourceText();
    CResourceText(const CResourceText &) = delete;
    CResourceText &operator=(const CResourceText &) = delete;

    // 0 when the resource was not found.
    std::size_t GetSize() const { return m_dwSize; }
    // The bytes, not terminated; null when the resource could not be had.
    const char *GetText() const { return m_pText; }

private:
    qfw::ResourceHandle m_hResource;
    std::size_t m_dwSize = 0;
    qfw::LoadedResource m_hGlobal;
    const char *m_pText = nullptr;
};

#endif
