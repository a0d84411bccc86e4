{
  "signed": {"type":"flat","channel":"","version":"1.0.0","manifest":"bed608359fa65b35e7f41e36c52bec97a0cc420b6f875b486176edacac5d9ad4","serial":1797590203,"expires":"2027-01-17T10:36:43Z"},
  "signatures": [
    {"keyid": "de52c5b7d3964059", "sig": "GWh5Lzsh2Jf/0KurvvWBMFP73X5ta7B2oABe4ar46hsytHVux+lXJFq5cxIZPpXilv6nKjdXAlmYCYlL8Lm9BA=="}
  ]
}
