{
  "signed": {"type":"channel","channel":"","version":"2.0.0","manifest":"3f45576fe01e0ec2722c103d2261da034350efbd21dd10623675986645c77c8c","serial":1797590203,"expires":"2027-01-17T10:36:43Z"},
  "signatures": [
    {"keyid": "de52c5b7d3964059", "sig": "JV7eR8E5CQaLkHj+cRWpheujFyD1HqAOqL561jDjW8QPwDY/BCramuLQEmBrlPuYlnUUCm/M6b7jtb716BxHDQ=="}
  ]
}
