{
  "signed": {"type":"channel","channel":"main","version":"1.0.0","manifest":"72e64aec4211c16f782bf0539c9debf3275d51f4fd64aaf581ad8c09965b83ed","serial":1797590195,"expires":"2027-01-17T10:36:35Z"},
  "signatures": [
    {"keyid": "de52c5b7d3964059", "sig": "bd4fUNNNZa6u7sesclyIz1vaM0BFHoR8SkMAyCyTh39qz5jh5a9h91l4iSm72ZNg937uUN4IfN8a0cnGJcl6AQ=="}
  ]
}
