// PLACEHOLDER: replaced by the slow-data encoder.
#include "dstar/SlowDataEncoder.h"

CSlowDataEncoder::CSlowDataEncoder() : m_headerData(), m_textData(), m_headerPtr(0U), m_textPtr(0U) {}
CSlowDataEncoder::~CSlowDataEncoder() {}
void CSlowDataEncoder::reset() {}
